#include "text/text_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(StringOfTest, TheCharactersUpToTheLength) {
  Text text;
  std::memset(text.ch, 'x', sizeof text.ch);
  text.len = 0;
  EXPECT_EQ(StringOf(text), "");
  text.ch[0] = 0x00;
  text.ch[1] = 0xFF;
  text.ch[2] = 'A';
  text.len = 3;
  EXPECT_EQ(StringOf(text), std::string("\0\xff"
                                        "A",
                                        3));
  std::memset(text.ch, 0xC4, sizeof text.ch);
  text.len = 255;
  EXPECT_EQ(StringOf(text), std::string(255, '\xc4'));
}

TEST(ControlsReplacedTest, StringTakesWhatToPutInstead) {
  // The explicit 13 keeps the bytes after the embedded NUL, where a plain literal would end.
  std::string bytes("A\x1b[2J\x07\x00\x7f\x80\xff\r\nB", 13);
  EXPECT_EQ(ControlsReplaced(bytes), std::string("A [2J   \x80\xff  B"));
  EXPECT_EQ(ControlsReplaced(bytes, '?'), std::string("A?[2J???\x80\xff??B"));
  EXPECT_EQ(ControlsReplaced(bytes, '.'), std::string("A.[2J...\x80\xff..B"));
  EXPECT_EQ(ControlsReplaced(""), "");
}

TEST(ControlsReplacedTest, StringLongerThanAText) {
  std::string bytes(300, '\t');
  bytes += "end";
  EXPECT_EQ(ControlsReplaced(bytes), std::string(300, ' ') + "end");
}

TEST(ShownQuotedTest, QuotedCutToItsWidthWithItsControlsReplaced) {
  const struct {
    std::string text;
    size_t width;
    char instead;
    std::string shown;
  } cases[] = {
      // clang-format off
      {"", 5, '?', "''"},
      {"abcde", 5, '?', "'abcde'"},
      {"abcdef", 5, '?', "'abcde...'"},
      {std::string("a\x00\x1b" "b\x7f\x80", 6), 10, '?', "'a??b?\x80'"},
      {"\tx\r\ny", 3, '.', "'.x....'"},
      {std::string(41, 'z'), 40, '.', "'" + std::string(40, 'z') + "...'"},
      // clang-format on
  };
  for (const auto& c : cases) EXPECT_EQ(ShownQuoted(c.text, c.width, c.instead), c.shown) << c.text;
}

}  // namespace
