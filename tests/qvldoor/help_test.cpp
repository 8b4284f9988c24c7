// qvldoor's usage: asked for as --help, -h, -? or DOS's /?, the same text,
// each line within 80 columns, every range an option takes, and no call made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

TEST(QvldoorHelpTest, EveryWayOfAskingGivesTheUsageWithin80Columns) {
  TempDir dir;
  RunOptions options;
  options.args = {"--help"};
  RunResult help = RunProgram(QVLDOOR_BINARY, dir.path(), options);
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("qvldoor: the pledge door", 0), 0u) << help.out;
  // The ranges, as qvldoor(1) gives them too.
  for (const char* range : {"--max-pledge DOLLARS:UINT in [1 - 65535]", "--pledges N:INT in [1 - 50]",
                            "--idle SECONDS:INT in [1 - 86400]", "--wait SECONDS:INT in [0 - 3600]"})
    EXPECT_NE(help.out.find(range), std::string::npos) << range << "\n" << help.out;
  for (size_t start = 0, end; (end = help.out.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_LE(end - start, 80u) << help.out.substr(start, end - start);
  for (const char* asked : {"-h", "-?", "/?"}) {
    options.args = {asked};
    RunResult same = RunProgram(QVLDOOR_BINARY, dir.path(), options);
    EXPECT_EQ(same.exitCode, 0) << asked;
    EXPECT_EQ(same.out, help.out) << asked;
    EXPECT_EQ(same.err, "") << asked;
  }
  EXPECT_TRUE(ListDirectory(dir.path()).empty());
}

}  // namespace
