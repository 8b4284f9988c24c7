/*
 * Checks the text of a runtime error report and the table that ties each check site to a location.
 * The first test fixes the exact bytes of the report, the second checks the form and uniqueness of
 * the table's locations, and the third compares the table, in order, with the test kit's
 * hand-written constants.
 */
#include "drive/check.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>

#include "support/report.h"

namespace {

TEST(RuntimeErrorTest, ReportFormat) {
  // The longest text expected here is 14 + 3 + 4 + 9 + 3 = 33 characters, so 40 is enough.
  char out[40];
  int n = FormatRuntimeError(2, CheckSite::ControlOpen, out);
  // Building the string from the returned count makes a wrong length fail too; code 2 must be
  // padded to 002.
  EXPECT_EQ(std::string(out, static_cast<size_t>(n)), std::string("Runtime error 002 at ") + kAtControlOpen + ".\r\n");
  n = FormatRuntimeError(162, CheckSite::BulletinClose, out);
  EXPECT_EQ(std::string(out, static_cast<size_t>(n)),
            std::string("Runtime error 162 at ") + kAtBulletinClose + ".\r\n");
}

TEST(RuntimeErrorTest, EverySiteHasItsOwnWellFormedLocation) {
  std::set<std::string> seen;
  for (const CheckSiteInfo& info : kCheckSites) {
    std::string location = info.location;
    // Fatal, because the loop below indexes positions 0 to 8.
    ASSERT_EQ(location.size(), 9u);
    for (size_t i = 0; i < 9; ++i) {
      if (i == 4) {
        EXPECT_EQ(location[i], ':');
      } else {
        // Hex digits must be upper case: 0A1F:00B2 would pass, 0a1f:00b2 would not.
        EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(location[i])) && !std::islower(location[i]));
      }
    }
    EXPECT_TRUE(seen.insert(location).second) << location;
    EXPECT_EQ(CheckSiteLocation(info.site), info.location);
  }
  // Counts on BulletinClose being the last enumerator and values starting at 0; a site without a
  // table row makes the two sides differ.
  EXPECT_EQ(seen.size(), static_cast<size_t>(CheckSite::BulletinClose) + 1);
}

// The locations the end-to-end tests expect, written by hand in the test kit,
// are the program's own, site by site.
TEST(RuntimeErrorTest, EverySiteHasTheLocationTheTestsExpect) {
  const struct {
    CheckSite site;
    const char* location;
  } sites[] = {
      // clang-format off
      {CheckSite::ControlOpen, kAtControlOpen},       {CheckSite::ControlRead, kAtControlRead},
      {CheckSite::ControlClose, kAtControlClose},     {CheckSite::DoorsOpen, kAtDoorsOpen},
      {CheckSite::DoorsRead, kAtDoorsRead},           {CheckSite::DoorsEndOfFile, kAtDoorsEndOfFile},
      {CheckSite::DoorsClose, kAtDoorsClose},         {CheckSite::BulletinCreate, kAtBulletinCreate},
      {CheckSite::BulletinBlankLine, kAtBlankLine},   {CheckSite::BulletinAdvertLine1, kAtAdvertLine1},
      {CheckSite::BulletinAdvertLine2, kAtAdvertLine2}, {CheckSite::BulletinHeadings, kAtHeadings},
      {CheckSite::BulletinLongRule, kAtLongRule},     {CheckSite::BulletinDoorRow, kAtDoorRow},
      {CheckSite::BulletinShortRule, kAtShortRule},   {CheckSite::BulletinTotals, kAtTotals},
      {CheckSite::BulletinClose, kAtBulletinClose},
      // clang-format on
  };
  // Must stop the test on a mismatch, since one index walks both tables.
  ASSERT_EQ(std::size(sites), std::size(kCheckSites));
  for (size_t i = 0; i < std::size(sites); ++i) {
    SCOPED_TRACE(sites[i].location);
    EXPECT_EQ(kCheckSites[i].site, sites[i].site);
    EXPECT_STREQ(kCheckSites[i].location, sites[i].location);
    char out[40];
    int n = FormatRuntimeError(5, sites[i].site, out);
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)), Report(5, sites[i].location));
  }
}

}  // namespace
