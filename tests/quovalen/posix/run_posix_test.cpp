// The real program on what only a POSIX host has: the modes that stand for
// DOS's read-only mark, whoever runs it, and DOS paths with a drive letter
// dropped.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/bulletin_text.h"
#include "support/drive.h"
#include "support/fixtures.h"
#include "support/report.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

class RunPosixTest : public DriveTest {};

// A drive letter is dropped: C:out is out in the current directory.
TEST_F(RunPosixTest, CaseBlindNames) {
  WriteFile(dir_ / "qvl.ctl", ControlFile("C:out", "QVLCOL.ANS", "QVLPLAIN.ASC"));
  Doors(DoorFile({{"A", 0, 0, 0, 0}}));
  RunResult result = Run();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "C:out\\QVLCOL.ANS   created.\r\nC:out\\QVLPLAIN.ASC created.\r\n");
  EXPECT_TRUE(FileExists(dir_ / "OUT/QVLCOL.ANS"));
}

// An input without any write bit is DOS's read-only file, also for root.
TEST_F(RunPosixTest, ReadOnlyInputsStopTheLoading) {
  const std::string goodControl = ControlFile("OUT", "QVLCOL.ANS", "QVLPLAIN.ASC");
  const std::string goodDoors = DoorFile({{"A", 0, 0, 0, 0}});
  ExpectLoadingStops({
      {"control file read-only",
       [&](const TempDir& d) {
         LoadingInputs(goodControl, goodDoors)(d);
         chmod((d / "QVL.CTL").c_str(), 0444);
       },
       5, kAtControlOpen},
      {"door file read-only",
       [&](const TempDir& d) {
         LoadingInputs(goodControl, goodDoors)(d);
         chmod((d / "QVL.DAT").c_str(), 0555);
       },
       5, kAtDoorsOpen},
  });
}

TEST_F(RunPosixTest, ReadOnlyBulletinIsAccessDeniedAndKept) {
  StandardControl();
  Doors(DoorFile({{"A", 0, 0, 0, 0}}));
  WriteFile(dir_ / "OUT/QVLPLAIN.ASC", "keep me");
  chmod((dir_ / "OUT/QVLPLAIN.ASC").c_str(), 0444);
  RunResult result = Run();
  ExpectStop(result, 5, kAtBulletinCreate, kColourCreated);
  EXPECT_EQ(Plain(), "keep me");
  EXPECT_EQ(SplitLines(Colour()).size(), 8u);
}

// A lock file that is no plain file locks nothing an edit would honour: the
// run stops at once, as for a lock it cannot take, and writes nothing.
TEST_F(RunPosixTest, ALockFileThatIsNoPlainFileStopsTheRunAtOnce) {
  const std::string goodControl = ControlFile("OUT", "QVLCOL.ANS", "QVLPLAIN.ASC");
  const std::string goodDoors = DoorFile({{"A", 0, 0, 0, 0}});
  ExpectLoadingStops({
      {"the lock a FIFO",
       [&](const TempDir& d) {
         LoadingInputs(goodControl, goodDoors)(d);
         ASSERT_EQ(mkfifo((d / "QVL.LCK").c_str(), 0666), 0);
       },
       5, kAtControlOpen},
      {"the lock a directory",
       [&](const TempDir& d) {
         LoadingInputs(goodControl, goodDoors)(d);
         std::filesystem::create_directory(d / "QVL.LCK");
       },
       5, kAtControlOpen},
  });
}

TEST_F(RunPosixTest, DirectoryWithoutWriteAccess) {
  Doors(DoorFile({{"A", 0, 0, 0, 0}}));
  std::filesystem::create_directory(dir_ / "RO");
  chmod((dir_ / "RO").c_str(), 0555);
  Control(ControlFile("RO", "QVLCOL.ANS", "QVLPLAIN.ASC"));
  std::string doors = ReadFile(dir_ / "QVL.DAT");
  RunResult result = Run();
  if (geteuid() == 0) {
    // Root may write any directory; only the file's own mode stands for DOS's mark.
    EXPECT_EQ(result.exitCode, 0);
    return;
  }
  ExpectStop(result, 5, kAtBulletinCreate, "");
  EXPECT_EQ(ReadFile(dir_ / "QVL.DAT"), doors);
}

}  // namespace
