/*
 * Converts whole strings between code page 437 and UTF-8, one character at a time; the way back
 * gives nothing if one character has no byte.
 */
#include "qvltool/cp437_text.h"

#include "text/cp437.h"

std::string Cp437ToUtf8(const std::string& bytes) {
  std::string out;
  // Holds no terminator: the length returned says how many bytes to append.
  char utf8[3];
  for (unsigned char b : bytes) {
    if (b == 0) {
      out += '\0';  // not the blank the screen shows, so that it comes back as 0
    } else {
      out.append(utf8, static_cast<size_t>(Cp437GlyphUtf8(b, utf8)));
    }
  }
  return out;
}

std::optional<std::string> Utf8ToCp437(const std::string& utf8) {
  std::string out;
  const char* p = utf8.data();
  const char* end = p + utf8.size();
  while (p < end) {
    int byte = Cp437ByteFor(NextUtf8(p, end), true);
    if (byte < 0) return std::nullopt;
    out += static_cast<char>(byte);
  }
  return out;
}
