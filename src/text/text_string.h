// Texts as the tools and the door hold them, in a std::string, byte for byte.
#pragma once

#include <string>

#include "text/text.h"

// The text's characters, as many as its length.
inline std::string StringOf(const Text& text) { return std::string(reinterpret_cast<const char*>(text.ch), text.len); }

// ControlsReplaced for bytes held in a string, however many.
inline std::string ControlsReplaced(std::string bytes, char instead = ' ') {
  for (char& c : bytes)
    if (IsControlByte(static_cast<unsigned char>(c))) c = instead;
  return bytes;
}

// A value as a message shows it: quoted, cut to `width` bytes ("..." where
// it was cut), its control bytes as `instead`.
inline std::string ShownQuoted(const std::string& text, size_t width, char instead) {
  std::string shown = "'";  // appended: GCC 12 warns wrongly (-Wrestrict) of a literal joined to a string
  shown += ControlsReplaced(text.substr(0, width), instead);
  return shown + (text.size() > width ? "...'" : "'");
}
