#include "text/text.h"

#include <gtest/gtest.h>

#include <string>

#include "support/text_bytes.h"

namespace {

// The name tells the side that receives the fill, so Left pushes the text to the right end of the
// field.
enum class Op { Right, Left, Centre };

struct PadCase {
  Op op;
  const char* text;
  int width;
  const char* expected;
};

// The fill character is a dot.
const PadCase kPadCases[] = {
    {Op::Right, "ABCDE", 8, "ABCDE..."},  {Op::Right, "ABCDE", 5, "ABCDE"},
    {Op::Right, "ABCDE", 3, "ABC"},       {Op::Right, "ABCDE", 0, ""},
    {Op::Right, "", 4, "...."},           {Op::Left, "AB", 5, "...AB"},
    {Op::Left, "ABCDE", 5, "ABCDE"},      {Op::Left, "ABCDE", 3, "ABC"},
    {Op::Left, "ABCDE", 0, ""},           {Op::Left, "", 4, "...."},
    {Op::Centre, "AB", 5, ".AB.."},       {Op::Centre, "AB", 6, "..AB.."},
    {Op::Centre, "ABCDE", 8, ".ABCDE.."}, {Op::Centre, "ABCDE", 9, "..ABCDE.."},
    {Op::Centre, "ABCDE", 5, "ABCDE"},    {Op::Centre, "ABCDE", 3, "BCD"},
    {Op::Centre, "ABCDE", 2, "BC"},       {Op::Centre, "ABCDE", 1, "C"},
    {Op::Centre, "ABCDEF", 3, "BCD"},     {Op::Centre, "ABCDEF", 2, "CD"},
    {Op::Centre, "ABCDE", 0, ""},         {Op::Centre, "", 4, "...."},
};

Text Pad(Op op, Text text, int width, unsigned char fill) {
  switch (op) {
    case Op::Right:
      return PadRight(text, width, fill);
    case Op::Left:
      return PadLeft(text, width, fill);
    case Op::Centre:
      return PadCentre(text, width, fill);
  }
  return {};
}

TEST(PadTest, EdgeCaseTable) {
  for (const PadCase& c : kPadCases) {
    SCOPED_TRACE(std::string("op ") + std::to_string(static_cast<int>(c.op)) + " text '" + c.text + "' width " +
                 std::to_string(c.width));
    EXPECT_EQ(Str(Pad(c.op, T(c.text), c.width, '.')), c.expected);
  }
}

TEST(PadTest, LongTexts) {
  std::string full(255, 'x');
  for (Op op : {Op::Right, Op::Left, Op::Centre}) EXPECT_EQ(Str(Pad(op, T(full), 255, '.')), full);
  std::string text(200, 'x');
  EXPECT_EQ(Str(PadRight(T(text), 255, '.')), text + std::string(55, '.'));
  EXPECT_EQ(Str(PadLeft(T(text), 255, '.')), std::string(55, '.') + text);
  // The 55 fill characters are odd in number, so 27 go left and 28 go right.
  EXPECT_EQ(Str(PadCentre(T(text), 255, '.')), std::string(27, '.') + text + std::string(28, '.'));
}

TEST(PadTest, AnyByteIsACharacter) {
  // The length is passed because the first byte is NUL and would otherwise end the string at once.
  std::string text("\0\xff\x1b", 3);
  EXPECT_EQ(Str(PadRight(T(text), 5, 0x00)), text + std::string(2, '\0'));
  EXPECT_EQ(Str(PadLeft(T(text), 4, 0xC4)), "\xc4" + text);
}

TEST(PadTest, ResultMayBeStoredBackIntoItsArgument) {
  Text field = T("ABC");
  field = PadRight(field, 6, ' ');
  EXPECT_EQ(Str(field), "ABC   ");
  // The field is now six characters, trailing spaces included, so cutting to 2 drops two on each
  // side and leaves "C ".
  field = PadCentre(field, 2, ' ');
  EXPECT_EQ(Str(field), "C ");
}

TEST(TrimRightTest, Cases) {
  struct {
    const char* text;
    unsigned char ch;
    const char* expected;
  } cases[] = {
      // clang-format off
      {"A.B..", '.', "A.B"}, {"...AB", '.', "...AB"}, {"...", '.', ""}, {"", '.', ""},
      {"  A B  ", ' ', "  A B"}, {"AB.", ' ', "AB."}, {"AB. ", ' ', "AB."},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Str(TrimRight(T(c.text), c.ch)), c.expected);
  }
}

TEST(RepeatCharTest, Runs) {
  EXPECT_EQ(Str(RepeatChar(0xC4, 6)), std::string(6, '\xc4'));
  EXPECT_EQ(RepeatChar('x', 0).len, 0);
  EXPECT_EQ(Str(RepeatChar(' ', 255)), std::string(255, ' '));
}

TEST(NumberTextTest, Values) {
  struct {
    int32_t value;
    const char* expected;
  } cases[] = {
      // clang-format off
      {0, "0"}, {100, "100"}, {65535, "65535"}, {-1, "-1"}, {2147483647, "2147483647"},
      {INT32_MIN, "-2147483648"},
      // clang-format on
  };
  for (const auto& c : cases) EXPECT_EQ(Str(NumberText(c.value)), c.expected);
}

TEST(ConcatTest, CutsAt255) {
  EXPECT_EQ(Str(Concat(T("AB"), T("CD"))), "ABCD");
  // The first 200 characters leave room for 55 of the second text; the other 45 are dropped.
  Text joined = Concat(T(std::string(200, 'a')), T(std::string(100, 'b')));
  EXPECT_EQ(Str(joined), std::string(200, 'a') + std::string(55, 'b'));
}

TEST(ControlBytesTest, EveryByteValue) {
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    // Bytes from 0x80 up count as ordinary characters, even where char is signed and they turn
    // negative.
    bool control = b < 0x20 || b == 0x7F;
    EXPECT_EQ(IsControlByte(static_cast<unsigned char>(b)), control);
    Text text = T(std::string("A") + static_cast<char>(b) + "Z");
    EXPECT_EQ(HasControlBytes(text), control);
    EXPECT_EQ(Str(ControlsReplaced(text)), control ? "A Z" : Str(text));
    EXPECT_EQ(Str(ControlsReplaced(text, '?')), control ? "A?Z" : Str(text));
  }
}

TEST(ControlBytesTest, OnlyUpToTheLength) {
  Text text = T(std::string("AB\x1b\x7f", 4));
  // Shortening len alone leaves the ESC and DEL bytes in the buffer, where they must no longer
  // count.
  text.len = 2;
  EXPECT_FALSE(HasControlBytes(text));
  EXPECT_EQ(Str(ControlsReplaced(text)), "AB");
  // The control byte sits at index 254, the last position a full text can use.
  EXPECT_TRUE(HasControlBytes(T(std::string(254, 'x') + '\x7f')));
  EXPECT_EQ(Str(ControlsReplaced(T(std::string(255, '\0')))), std::string(255, ' '));
}

}  // namespace
