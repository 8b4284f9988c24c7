#include "bulletin/bulletin_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "support/text_bytes.h"

namespace {

// Every field keeps a blank before it, so a total never runs into the column
// to its left; above 99999 a total is shown in whole thousands.
TEST(AmountFieldTest, SevenColumnsWithALeadingBlank) {
  struct {
    uint32_t amount;
    const char* field;
  } cases[] = {
      // clang-format off
      {0, "     $0"},        {65535, " $65535"},   {99999, " $99999"},   {100000, "  $100K"},
      {131070, "  $131K"},   {999999, "  $999K"},  {1000000, " $1000K"}, {3276750, " $3276K"},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.amount);
    EXPECT_EQ(Str(AmountField(c.amount)), c.field);
  }
}

}  // namespace
