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
  EXPECT_EQ(StringOf(text), std::string("\0\xff" "A", 3));
  std::memset(text.ch, 0xC4, sizeof text.ch);
  text.len = 255;
  EXPECT_EQ(StringOf(text), std::string(255, '\xc4'));
}

TEST(ControlsReplacedTest, StringTakesWhatToPutInstead) {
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

}  // namespace
