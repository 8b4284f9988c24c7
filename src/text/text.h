// Fixed-width text: a counted string of at most 255 single-byte characters,
// and the helpers that fit texts into the fields of records and bulletins.
#pragma once

#include <cstdint>
#include <cstring>

// A counted string as the records hold them: a length (0..255) and the
// characters. Every byte value is an ordinary character. Passed and returned by
// value; the characters past the length are not significant.
struct Text {
  uint8_t len = 0;
  unsigned char ch[255] = {};
};

constexpr unsigned char kBlank = 0x20;

// Builds a text from a NUL-terminated literal (cut at 255 characters).
Text TextOf(const char* literal);
// Builds a text from a run of bytes (cut at 255 characters).
Text TextOfBytes(const void* bytes, int count);
// text + more, cut at 255 characters.
Text Concat(Text text, Text more);

bool operator==(const Text& a, const Text& b);

// The text at the left of `width` characters of `fill`; a longer text loses its end.
Text PadRight(Text text, int width, unsigned char fill);
// The text at the right of `width` characters of `fill`; a longer text loses its end.
Text PadLeft(Text text, int width, unsigned char fill);
// The text in the middle, the odd fill character to the right; a longer text
// keeps its middle `width` characters, the right end losing the odd one.
Text PadCentre(Text text, int width, unsigned char fill);
// The text without its trailing run of `ch`.
Text TrimRight(Text text, unsigned char ch);
// `count` copies of `ch`.
Text RepeatChar(unsigned char ch, int count);
// Decimal text of a signed 32-bit number, '-' first when negative, no fill.
Text NumberText(int32_t value);
