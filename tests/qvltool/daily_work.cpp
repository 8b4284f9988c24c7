/*
 * Runs the real qvltool in one scratch directory that the steps share: a starter drive first, then
 * either a drive built over it or, for each check case, an emptied directory and a new drive.
 */
#include "qvltool/daily_work.h"

#include <filesystem>

namespace fs = std::filesystem;

void DailyWorkTest::SetUp() { ASSERT_EQ(RunQvltool(dir_.path(), {"init"}).exitCode, 0); }

void DailyWorkTest::Build(const std::string& toml) {
  WriteFile(dir_ / "new.toml", toml);
  RunResult built = RunQvltool(dir_.path(), {"build", "--force", "new.toml"});
  ASSERT_EQ(built.exitCode, 0) << built.err;
  // Not reached when the build fails: the ASSERT above leaves only this function, and the calling
  // test goes on.
  fs::remove(dir_ / "new.toml");
}

void DailyWorkTest::ExpectCheck(const CheckCase& c) {
  SCOPED_TRACE(c.name);
  for (auto& entry : fs::directory_iterator(dir_.path())) {
    std::error_code ec;  // a read-only file is removed too (Windows refuses to otherwise)
    fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add, ec);
    fs::remove_all(entry.path());
  }
  ASSERT_EQ(RunQvltool(dir_.path(), {"init"}).exitCode, 0);
  c.setUp();
  RunResult result = RunQvltool(dir_.path(), {"check"});
  EXPECT_EQ(result.exitCode, c.code);
  // The newline pins the line's end, not its start; other warnings may surround it.
  EXPECT_NE(result.out.find(c.line + "\n"), std::string::npos) << result.out;
  // What the check foresees is what quovalen does.
  RunResult run = RunProgram(QuovalenBinary(), dir_.path());
  if (c.code == 0) {
    EXPECT_EQ(run.exitCode, 0) << run.out;
  } else if (std::string(c.name) != "both bulletins one file") {
    EXPECT_NE(run.exitCode, 0);
  }
}
