/*
 * Checks that stored bytes become a console line of UTF-8 characters ending in CR LF, first for
 * chosen bytes one by one, then for a string of all 256 values.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Format(const std::string& bytes) {
  // Room for 255 characters of up to three UTF-8 bytes each and the CR LF, 767 bytes in all.
  char out[255 * 3 + 2];
  int n = FormatConsoleLine(TextOfBytes(bytes.data(), static_cast<int>(bytes.size())), out);
  return std::string(out, static_cast<size_t>(n));
}

TEST(ConsoleTest, EveryByteShowsAsItsScreenCharacter) {
  struct {
    std::string byte;
    const char* utf8;
  } cases[] = {
      // clang-format off
      {std::string(1, '\0'), " "}, {"\x01", "\u263A"}, {"\x07", "\u2022"}, {"\x0a", "\u25D9"},
      {"\x0d", "\u266A"},          {"\x1b", "\u2190"}, {"\x1f", "\u25BC"}, {" ", " "},
      {"A", "A"},                  {"~", "~"},         {"\\", "\\"},        {"\x7f", "\u2302"},
      {"\x80", "\u00C7"},          {"\xc4", "\u2500"}, {"\xdb", "\u2588"}, {"\xe1", "\u00DF"},
      {"\xfe", "\u25A0"},          {"\xff", "\u00A0"},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c.byte[0])));
    EXPECT_EQ(Format(c.byte), std::string(c.utf8) + "\r\n");
  }
}

TEST(ConsoleTest, NoRawControlByteReachesTheTerminal) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::string shown = Format(all);
  ASSERT_GE(shown.size(), 2u);
  // The closing CR LF would itself fail the control byte check below.
  std::string body = shown.substr(0, shown.size() - 2);
  // Unsigned, as UTF-8 bytes from 0x80 up would compare as negative where char is signed.
  for (unsigned char c : body) EXPECT_TRUE(c >= 0x20 && c != 0x7f) << static_cast<int>(c);
}

}  // namespace
