#include "text/decimal.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr uint32_t kMost = 4294967295u;
constexpr uint32_t kUntouched = 12345;  // what `value` holds before a refused read

struct DecimalCase {
  std::string text;
  uint32_t largest;
  AboveLargest above;
  bool read;
  uint32_t value;  // kUntouched where the read is refused
};

const AboveLargest kRefused = AboveLargest::Refused;
const AboveLargest kHeld = AboveLargest::Held;

const DecimalCase kDecimalCases[] = {
    // clang-format off
    // Numbers, and the largest taken as it is.
    {"0", 50, kRefused, true, 0},
    {"7", 50, kRefused, true, 7},
    {"50", 50, kRefused, true, 50},
    {"65535", 65535, kRefused, true, 65535},
    // Leading zeros, however many.
    {"00", 50, kRefused, true, 0},
    {"007", 50, kRefused, true, 7},
    {"050", 50, kRefused, true, 50},
    {std::string(40, '0') + "42", 50, kRefused, true, 42},
    // Above the largest: refused, or held at it.
    {"51", 50, kRefused, false, kUntouched},
    {"051", 50, kRefused, false, kUntouched},
    {"65536", 65535, kRefused, false, kUntouched},
    {"51", 50, kHeld, true, 50},
    {"1000000000", 999999999, kHeld, true, 999999999},
    // Overflow of 32 and 64 bits.
    {"4294967295", kMost, kRefused, true, kMost},
    {"4294967296", kMost, kRefused, false, kUntouched},
    {"4294967296", kMost, kHeld, true, kMost},
    {"18446744073709551616", kMost, kRefused, false, kUntouched},
    {"18446744073709551616", 50, kHeld, true, 50},
    {std::string(100, '9'), kMost, kHeld, true, kMost},
    // Empty, blanks, signs, and other characters: refused even when held.
    {"", 50, kRefused, false, kUntouched},
    {"", 50, kHeld, false, kUntouched},
    {" ", 50, kRefused, false, kUntouched},
    {" 7", 50, kRefused, false, kUntouched},
    {"7 ", 50, kRefused, false, kUntouched},
    {"1 2", 50, kRefused, false, kUntouched},
    {"\t7", 50, kRefused, false, kUntouched},
    {"+7", 50, kRefused, false, kUntouched},
    {"-7", 50, kRefused, false, kUntouched},
    {"-0", 50, kHeld, false, kUntouched},
    {"7-", 50, kRefused, false, kUntouched},
    {"1.5", 50, kRefused, false, kUntouched},
    {"1,000", 65535, kRefused, false, kUntouched},
    {"0x10", 65535, kRefused, false, kUntouched},
    {"1e3", 65535, kRefused, false, kUntouched},
    {"12a", 65535, kRefused, false, kUntouched},
    {"a12", 65535, kRefused, false, kUntouched},
    {std::string(100, '9') + "x", kMost, kHeld, false, kUntouched},
    {std::string("1\0" "2", 3), 65535, kRefused, false, kUntouched},
    {"\xd9", 65535, kRefused, false, kUntouched},       // a byte past '9' by its high bit
    {"/", 65535, kRefused, false, kUntouched},          // just below '0'
    {":", 65535, kRefused, false, kUntouched},          // just above '9'
    {"\xef\xbc\x97", 65535, kRefused, false, kUntouched},  // a full-width 7
    // clang-format on
};

TEST(ParseDecimalTest, CaseTable) {
  for (const DecimalCase& c : kDecimalCases) {
    SCOPED_TRACE("'" + c.text + "' largest " + std::to_string(c.largest) + (c.above == kHeld ? " held" : " refused"));
    uint32_t value = kUntouched;
    EXPECT_EQ(ParseDecimal(c.text, c.largest, value, c.above), c.read);
    EXPECT_EQ(value, c.value);
  }
}

TEST(ParseDecimalTest, RefusesAboveLargestUnlessTold) {
  uint32_t value = kUntouched;
  EXPECT_FALSE(ParseDecimal("99", 50, value));
  EXPECT_EQ(value, kUntouched);
}

}  // namespace
