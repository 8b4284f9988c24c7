/*
 * Drives the door's line editor and its key reader a byte at a time, with no terminal or process.
 * Tables pair raw input with what must come out: for FeedLine the text held at Enter and the exact
 * echo, for TakeKey the keys left once sequences and multi-byte characters are dropped. State
 * lives in the LineInput or KeyReader passed to successive calls, so a case starts with a fresh
 * one.
 */
#include "qvldoor/line_input.h"

#include <gtest/gtest.h>

namespace {

struct LineCase {
  const char* name;
  size_t limit;
  bool digits;
  std::string keys;
  std::string text;  // when Enter came
  // The exact bytes sent back: an erased character shows as "\b \b", and a dropped key adds
  // nothing.
  std::string echo;
};

TEST(LineInput, IsBoundedAndDropsWhatIsNotTyping) {
  // Literals are split after some hex escapes because an escape takes in all hex digits that
  // follow: "\x7f4" would be one oversized escape, not DEL and 4.
  const LineCase cases[] = {
      // clang-format off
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
      {"an OSC ended by BEL", 5, false, "a\x1b]0;t1\x07" "b\r", "ab", "ab\r\n"},
      {"an OSC ended by ST", 5, false, "a\x1b]0;t1\x1b\\b\r", "ab", "ab\r\n"},
      {"a DCS, its ESC not ending it early", 5, false, "a\x1bPq1\x1b\\b\r", "ab", "ab\r\n"},
      {"an 8-bit CSI", 5, false, "a\x9b" "2~b\r", "ab", "ab\r\n"},
      {"an 8-bit APC and ST", 5, false, "a\x9f" "1\x9c" "b\r", "ab", "ab\r\n"},
      {"ESC with intermediates", 5, false, "a\x1b(Bb\r", "ab", "ab\r\n"},
      {"an Enter that breaks a CSI", 5, false, "a\x1b[1\r", "a", "a\r\n"},
      // clang-format on
  };
  for (const LineCase& c : cases) {
    LineInput line;
    line.limit = c.limit;
    line.digitsOnly = c.digits;
    std::string echo;
    bool entered = false;
    for (char key : c.keys) {
      // Enter must come at the last key and no sooner, since entered is overwritten on each pass.
      EXPECT_FALSE(entered) << c.name << ": keys after Enter";
      // The cast keeps bytes such as 0x9B from going negative where char is signed.
      entered = FeedLine(line, static_cast<unsigned char>(key), echo) == LineEvent::Entered;
    }
    EXPECT_TRUE(entered) << c.name;
    EXPECT_EQ(line.text, c.text) << c.name;
    EXPECT_EQ(echo, c.echo) << c.name;
  }
}

TEST(KeyReader, AUtf8CallersCharactersAreDroppedWholeAndItsC1ControlsIntroduce) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string keys;
  } cases[] = {
      // clang-format off
      {"two, three and four bytes", "a\xC3\xA9" "b\xE2\x94\x80" "c\xF0\x9F\x98\x80" "d", "abcd"},
      {"0x9B inside a character is no CSI", "\xC4\x9B" "12", "12"},
      {"U+009B is a CSI", "\xC2\x9B" "12~3", "3"},
      {"U+009D and U+009C: an OSC and its ST", "\xC2\x9D" "0;\xC4\x9B\xC2\x9C" "5", "5"},
      {"a character cut short", "\xE2\x94" "7", "7"},
      // clang-format on
  };
  for (const Case& c : cases) {
    KeyReader reader;
    reader.utf8 = true;
    std::string keys;
    for (char b : c.bytes) {
      int key = TakeKey(reader, static_cast<unsigned char>(b));
      // A negative result means the byte gave no key: C4 9B 31 32 yields just "12".
      if (key >= 0) keys += static_cast<char>(key);
    }
    EXPECT_EQ(keys, c.keys) << c.name;
    EXPECT_FALSE(InSequence(reader)) << c.name;
  }
  // The opposite check: ESC [ without a final byte must still count as unfinished.
  KeyReader reader;
  TakeKey(reader, 0x1B);
  TakeKey(reader, '[');
  EXPECT_TRUE(InSequence(reader));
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
