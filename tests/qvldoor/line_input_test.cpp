#include "qvldoor/line_input.h"

#include <gtest/gtest.h>

namespace {

struct LineCase {
  const char* name;
  size_t limit;
  bool digits;
  std::string keys;
  std::string text;  // when Enter came
  std::string echo;
};

TEST(LineInput, IsBoundedAndDropsWhatIsNotTyping) {
  const LineCase cases[] = {
      {"digits", 2, true, "12\r", "12", "12\r\n"},
      {"past the limit", 2, true, "1234\r", "12", "12\r\n"},
      {"letters in a number", 3, true, "1a2\r", "12", "12\r\n"},
      {"backspace and DEL", 3, true, "12\b3\x7f" "4\r", "14", "12\b \b3\b \b4\r\n"},
      {"backspace past the start", 3, true, "\b\b1\b\b\x7f" "2\r", "2", "1\b \b2\r\n"},
      {"control characters", 5, false, "a\x01\x07\tb\r", "ab", "ab\r\n"},
      {"an arrow key (CSI)", 5, false, "a\x1b[Ab\r", "ab", "ab\r\n"},
      {"a long CSI", 5, false, "a\x1b[1;5;7;9Cb\r", "ab", "ab\r\n"},
      {"SS3 function key", 5, false, "a\x1bOPb\r", "ab", "ab\r\n"},
      {"ESC and one byte", 5, false, "a\x1b" "cb\r", "ab", "ab\r\n"},
      {"bytes past ASCII", 5, false, "a\xFF\x80" "b\r", "ab", "ab\r\n"},
      {"Enter alone", 5, true, "\r", "", "\r\n"},
  };
  for (const LineCase& c : cases) {
    LineInput line;
    line.limit = c.limit;
    line.digitsOnly = c.digits;
    std::string echo;
    bool entered = false;
    for (char key : c.keys) {
      EXPECT_FALSE(entered) << c.name << ": keys after Enter";
      entered = FeedLine(line, static_cast<unsigned char>(key), echo) == LineEvent::Entered;
    }
    EXPECT_TRUE(entered) << c.name;
    EXPECT_EQ(line.text, c.text) << c.name;
    EXPECT_EQ(echo, c.echo) << c.name;
  }
}

TEST(LineInput, AFloodWithoutEnterHoldsNoMoreThanTheLimit) {
  LineInput line;
  line.limit = 2;
  line.digitsOnly = true;
  std::string echo;
  for (int i = 0; i < 100000; ++i) FeedLine(line, '7', echo);
  EXPECT_EQ(line.text, "77");
  EXPECT_EQ(echo, "77");
}

}  // namespace
