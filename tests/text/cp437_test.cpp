// Code page 437 against its published mapping to Unicode (IBM's code page 437,
// as the PC text screen shows it): 0x20 to 0x7E are ASCII, 0x80 to 0xFF the
// code page's letters, box drawing, Greek and mathematical signs, and 0x00 to
// 0x1F and 0x7F the screen's glyphs for those bytes, 0x00 shown as a blank.
#include "text/cp437.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Sixteen characters a row, byte 0xR0 to 0xRF, in UTF-8.
const char* const kRows[16] = {
    // clang-format off
    " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼",   // 00
    "►◄↕‼¶§▬↨↑↓→←∟↔▲▼",    // 10
    " !\"#$%&'()*+,-./",   // 20
    "0123456789:;<=>?",    // 30
    "@ABCDEFGHIJKLMNO",    // 40
    "PQRSTUVWXYZ[\\]^_",   // 50
    "`abcdefghijklmno",    // 60
    "pqrstuvwxyz{|}~⌂",    // 70
    "ÇüéâäàåçêëèïîìÄÅ",    // 80
    "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ",    // 90
    "áíóúñÑªº¿⌐¬½¼¡«»",    // A0
    "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐",    // B0
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧",    // C0
    "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀",    // D0
    "αßΓπΣσµτΦΘΩδ∞φε∩",    // E0
    "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0",  // F0: the last is the no-break space
    // clang-format on
};

// The UTF-8 sequences of a row, one per character.
std::vector<std::string> Characters(const std::string& row) {
  std::vector<std::string> out;
  for (size_t i = 0; i < row.size();) {
    auto lead = static_cast<unsigned char>(row[i]);
    size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    out.push_back(row.substr(i, n));
    i += n;
  }
  return out;
}

char32_t CodePoint(const std::string& utf8) {
  auto b = [&](size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(utf8[i])); };
  switch (utf8.size()) {
    case 1:
      return b(0);
    case 2:
      return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3:
      return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default:
      return 0;
  }
}

std::string Glyph(unsigned char byte, int* length = nullptr) {
  char out[8];
  for (char& c : out) c = '\x55';
  int n = Cp437GlyphUtf8(byte, out);
  if (length) *length = n;
  // Nothing is written past the character.
  for (int i = n < 0 ? 0 : n; i < 8; ++i) EXPECT_EQ(out[i], '\x55') << "byte " << int(byte) << " at " << i;
  return std::string(out, n < 0 ? 0 : static_cast<size_t>(n));
}

TEST(Cp437Test, EveryByteIsThePublishedCharacter) {
  for (int row = 0; row < 16; ++row) {
    std::vector<std::string> chars = Characters(kRows[row]);
    ASSERT_EQ(chars.size(), 16u) << "row " << row;
    for (int col = 0; col < 16; ++col) {
      int byte = row * 16 + col;
      char name[8];
      std::snprintf(name, sizeof name, "0x%02X", byte);
      SCOPED_TRACE(name);
      EXPECT_EQ(static_cast<uint32_t>(kCp437[byte]), static_cast<uint32_t>(CodePoint(chars[col])));
      EXPECT_EQ(Glyph(static_cast<unsigned char>(byte)), chars[col]);
    }
  }
}

struct GlyphCase {
  unsigned char byte;
  const char* utf8;  // the bytes, written out
  int length;
};

// A few of each length, the UTF-8 worked out by hand from the code points.
const GlyphCase kGlyphCases[] = {
    // clang-format off
    {0x00, "\x20", 1},              // shown as a blank
    {0x41, "\x41", 1},              // A
    {0x7E, "\x7E", 1},              // ~
    {0x80, "\xC3\x87", 2},          // U+00C7 C with cedilla
    {0xE1, "\xC3\x9F", 2},          // U+00DF sharp s
    {0x9F, "\xC6\x92", 2},          // U+0192 f with hook
    {0xFF, "\xC2\xA0", 2},          // U+00A0 no-break space
    {0x01, "\xE2\x98\xBA", 3},      // U+263A white smiling face
    {0x1B, "\xE2\x86\x90", 3},      // U+2190 leftwards arrow
    {0x7F, "\xE2\x8C\x82", 3},      // U+2302 house
    {0xDB, "\xE2\x96\x88", 3},      // U+2588 full block
    {0x9E, "\xE2\x82\xA7", 3},      // U+20A7 peseta sign
    // clang-format on
};

TEST(Cp437Test, GlyphUtf8OfEachLength) {
  for (const GlyphCase& c : kGlyphCases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    int length = 0;
    std::string glyph = Glyph(c.byte, &length);
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(glyph, std::string(c.utf8));
  }
}

}  // namespace
