/*
 * Encodes a code page 437 byte's character as one to three UTF-8 bytes, without a terminator; the
 * caller's buffer must hold three.
 */
#include "text/cp437.h"

int Cp437GlyphUtf8(unsigned char byte, char* out) {
  char32_t c = kCp437[byte];
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  // U+00E9 becomes C3 A9.
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | (c >> 12));
  out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (c & 0x3F));
  return 3;
}
