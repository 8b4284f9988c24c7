// What only a POSIX host can make for qvltool: modes, owners, FIFOs and a
// file-size limit.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "qvltool/daily_work.h"
#include "support/fixtures.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The board runs as its own user: a build keeps the replaced files' owner,
// group and mode 664.
TEST_F(DailyWorkTest, ReplacingADriveKeepsModeOwnerAndGroup) {
  WriteFile(
      dir_ / "drive.toml",
      "[control]\nbulletin_dir = '.'\ncolour_file = 'QVLCOL.ANS'\nplain_file = 'QVLPLAIN.ASC'\n[[door]]\nslot = 1\n"
      "name = 'A'\n");
  uid_t owner = geteuid();
  gid_t group = getegid();
  if (geteuid() == 0) {
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    owner = nobody->pw_uid;
    group = nobody->pw_gid;
  }
  for (const char* name : {"QVL.CTL", "QVL.DAT"}) {
    ASSERT_EQ(chown((dir_ / name).c_str(), owner, group), 0);
    ASSERT_EQ(chmod((dir_ / name).c_str(), 0664), 0);
  }
  RunResult forced = RunQvltool(dir_.path(), {"build", "--force", "drive.toml"});
  EXPECT_EQ(forced.exitCode, 0) << forced.err;
  for (const char* name : {"QVL.CTL", "QVL.DAT"}) {
    SCOPED_TRACE(name);
    struct stat st;
    ASSERT_EQ(stat((dir_ / name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_EQ(st.st_gid, group);
  }
  EXPECT_EQ(ReadFile(dir_ / "QVL.DAT"), DoorFile({{"A", 0, 0, 0, 0}}));
}

// init makes a drive's missing directories and names its files there.
TEST_F(DailyWorkTest, InitInADirectoryToMake) {
  RunResult fresh = RunQvltool(dir_.path(), {"init", "new/drive"});
  EXPECT_EQ(fresh.exitCode, 0) << fresh.err;
  EXPECT_EQ(fresh.out,
            "wrote a starter drive: new/drive/QVL.CTL and new/drive/QVL.DAT\n"
            "next: `qvltool dump new/drive -o drive.toml`, edit drive.toml, then `qvltool build --force drive.toml "
            "new/drive`; `qvltool check new/drive` before the nightly run\n");
}

// The problems of the check that only POSIX makes: a missing write bit, a
// FIFO, and a DOS device name that is no device here (on Windows it is one).
TEST_F(DailyWorkTest, CheckOfModesFifosAndDevices) {
  auto control = [&](const std::string& dir, const std::string& colour, const std::string& plain) {
    return [=, this] { WriteFile(dir_ / "QVL.CTL", ControlFile(dir, colour, plain)); };
  };
  const CheckCase cases[] = {
      {"a DOS device", control(".", "COM1", "P.ASC"), 1,
       "error: colour_file COM1 is a DOS device that is not attached here: quovalen stops with error 152; NUL does "
       "without the bulletin"},
      {"QVL.DAT without a write bit", [&] { chmod((dir_ / "QVL.DAT").c_str(), 0444); }, 1,
       "error: QVL.DAT has no write bit, DOS's read-only mark: quovalen stops with error 5; chmod u+w QVL.DAT"},
      {"QVL.DAT a FIFO",
       [&] {
         fs::remove(dir_ / "QVL.DAT");
         mkfifo((dir_ / "QVL.DAT").c_str(), 0666);
       },
       1, "error: QVL.DAT is not a regular file: quovalen refuses it with error 5; put the drive's file there"},
      {"a read-only bulletin",
       [&] {
         WriteFile(dir_ / "QVLCOL.ANS", "old");
         chmod((dir_ / "QVLCOL.ANS").c_str(), 0444);
       },
       1, "error: ./QVLCOL.ANS has no write bit: quovalen stops with error 5; chmod u+w ./QVLCOL.ANS"},
  };
  for (const CheckCase& c : cases) ExpectCheck(c);
}

// dump's output that is a FIFO (or a device) is refused, never replaced by
// a file of the same name.
TEST_F(DailyWorkTest, DumpToAFifoIsRefused) {
  ASSERT_EQ(mkfifo((dir_ / "out").c_str(), 0666), 0);
  RunResult dumped = RunQvltool(dir_.path(), {"dump", ".", "-o", "out"});
  EXPECT_EQ(dumped.exitCode, 1);
  EXPECT_EQ(dumped.err, "qvltool: out is not a regular file (a device or a FIFO): write to a file\n");
  struct stat st;
  ASSERT_EQ(lstat((dir_ / "out").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(ListDirectory(dir_.path()), (std::vector<std::string>{"QVL.CTL", "QVL.DAT", "QVL.LCK", "out"}));
}

// Under a file-size limit every write fails for real: each command reports
// it, and the directory holds what it held before, no temporary among it.
// A door file without a write bit is one quovalen stops on, as check says: an
// edit refuses it rather than write a new one with the same mode.
TEST_F(DailyWorkTest, AnEditRefusesADoorFileWithoutAWriteBit) {
  chmod((dir_ / "QVL.DAT").c_str(), 0444);
  const std::map<std::string, std::string> before = FilesUnder(dir_.path());
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"pledge", "2", "5"}, {"pay", "2", "5", "--from", "Jo"}, {"set", "2", "cost=30"}}) {
    SCOPED_TRACE(args[0]);
    RunResult result = RunQvltool(dir_.path(), args);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err,
              "qvltool: QVL.DAT has no write bit, DOS's read-only mark, so quovalen stops on it with error 5: `chmod "
              "u+w QVL.DAT`, then edit again; nothing was changed\n");
    EXPECT_EQ(FilesUnder(dir_.path()), before);
  }
  chmod((dir_ / "QVL.DAT").c_str(), 0644);
  EXPECT_EQ(RunQvltool(dir_.path(), {"pledge", "2", "5"}).exitCode, 0);
}

TEST(QvltoolPosixTest, FileSizeLimitLeavesNoTemporary) {
  TempDir dir;
  ASSERT_EQ(RunQvltool(dir.path(), {"init"}).exitCode, 0);
  ASSERT_EQ(RunQvltool(dir.path(), {"dump", ".", "-o", "drive.toml"}).exitCode, 0);
  fs::create_directory(dir / "BULLETIN");
  WriteFile(dir / "BULLETIN/QVLCOL.ANS", "\x1b[1;34mA\r\n");
  struct {
    const char* name;
    std::vector<std::string> args;
    std::string message;  // how standard error begins
  } cases[] = {
      // clang-format off
      {"build", {"build", "--force", "drive.toml"},
       "qvltool: QVL.CTL: cannot write: File too large; the drive is unchanged\n"},
      {"init", {"init", "--force"}, "qvltool: QVL.CTL: cannot write: File too large; the drive is unchanged\n"},
      {"pledge", {"pledge", "2", "5"}, "qvltool: QVL.DAT: cannot write: File too large\n"},
      {"dump", {"dump", ".", "-o", "again.toml"}, "qvltool: again.toml: cannot write: File too large\n"},
      {"render", {"render", "BULLETIN/QVLCOL.ANS", "-o", "b.png"}, "qvltool: b.png: cannot write: File too large\n"},
      // clang-format on
  };
  const std::string unavailable = RenderUnavailable();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.args[0] == "render" && !unavailable.empty()) continue;  // it writes nothing here
    std::map<std::string, std::string> before = FilesUnder(dir.path());
    RunOptions options;
    options.args = c.args;
    options.fileSizeLimit = 100;
    RunResult result = RunProgram(QvltoolBinary(), dir.path(), options);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, c.message);
    EXPECT_EQ(FilesUnder(dir.path()), before);
  }
  // A new drive that cannot be written leaves no lock file where there is
  // still no drive, and init no directory it made.
  fs::create_directory(dir / "built");
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"init", "new"}, {"build", "drive.toml", "built"}}) {
    SCOPED_TRACE(args[0]);
    RunOptions options;
    options.args = args;
    options.fileSizeLimit = 100;
    RunResult result = RunProgram(QvltoolBinary(), dir.path(), options);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err,
              "qvltool: " + args.back() + "/QVL.CTL: cannot write: File too large; the drive is unchanged\n");
    if (args[0] == "init") {
      EXPECT_FALSE(fs::exists(dir / args.back()));
    } else {
      EXPECT_EQ(ListDirectory(dir / args.back()), std::vector<std::string>{});
    }
  }
}

// A drive this user may not write: the message names who owns what it needs
// and how that is mended, and nothing changes.
TEST_F(DailyWorkTest, ADriveThisUserMayNotWriteNamesItsOwnerAndTheFix) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run qvltool as another user";
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "there is no user nobody to run as";
  const std::string me = nobody->pw_name;
  // qvltool from a copy that nobody can reach; the drive root's, mode 0755.
  fs::create_directories(dir_ / "bin");
  fs::copy_file(QvltoolBinary(), dir_ / "bin/qvltool");
  chmod((dir_ / "bin").c_str(), 0755);
  chmod((dir_ / "bin/qvltool").c_str(), 0755);
  chmod(dir_.path().c_str(), 0755);
  fs::remove(dir_ / "QVL.LCK");
  std::map<std::string, std::string> before = FilesUnder(dir_.path());
  RunOptions options;
  options.args = {"pledge", "2", "5"};
  options.uid = static_cast<int>(nobody->pw_uid);
  options.gid = static_cast<int>(nobody->pw_gid);
  RunResult result = RunProgram(dir_ / "bin/qvltool", dir_.path(), options);
  chmod(dir_.path().c_str(), 0700);
  EXPECT_EQ(result.exitCode, 1);
  const std::string dir = fs::canonical(dir_.path()).string();
  // Every file concerned, and a set-up that works: never a group of root's.
  EXPECT_EQ(result.err,
            "qvltool: QVL.LCK: cannot open the lock file: Permission denied: " + dir +
                " belongs to root (group root, mode 0755), and this user, " + me +
                ", may not write it: run this as root; this user may not write QVL.CTL, QVL.DAT, QVL.LCK "
                "(to be made), QVLEDGER.CSV (to be made): an edit needs them all; to share a drive with a "
                "board that runs as its own user, give it a group of theirs (not root's): `chgrp -R GROUP " +
                dir + "`, `chmod 2775 " + dir + "`, `chmod g+w " + dir +
                "/*`, and the board's user in GROUP (`usermod -aG GROUP USER`)\n");
  EXPECT_EQ(FilesUnder(dir_.path()), before);
}

// Started with standard output closed, as a careless cron line does, an edit
// must not hand that place to a file it opens (the drive's lock, the ledger),
// or the row it shows would land in the drive. The edit is made and says that
// showing its row failed; every drive file holds only its own bytes.
TEST_F(DailyWorkTest, AClosedStandardOutputNeverLandsInADriveFile) {
  struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"pledge", "2", "5", "--from", "Bob"},
       "qvltool: the pledge is recorded (QVL.DAT is replaced, the ledger's entry written), but a step after it failed: "
       "its row could not be shown; do not make it again\n"},
      {{"pay", "2", "3"},
       "qvltool: the payment is recorded (QVL.DAT is replaced), but a step after it failed: its row could not be "
       "shown; do not make it again\n"},
      {{"set", "2", "status=collecting"},
       "qvltool: the change is saved (QVL.DAT is replaced), but a step after it failed: its row could not be shown; "
       "do not make it again\n"},
  };
  WriteFile(dir_ / "QVL.LCK", "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    RunOptions options;
    options.args = c.args;
    options.closeStdout = true;
    RunResult result = RunProgram(QvltoolBinary(), dir_.path(), options);
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(fs::file_size(dir_ / "QVL.LCK"), 0u);
  }
  std::map<std::string, std::string> files = FilesUnder(dir_.path());
  for (const auto& [name, bytes] : files) EXPECT_EQ(bytes.find("qvltool"), std::string::npos) << name;
  std::string ledger = files["QVLEDGER.CSV"];
  EXPECT_EQ(std::count(ledger.begin(), ledger.end(), '\n'), 2) << ledger;
  EXPECT_NE(ledger.find(",sysop,pledge,,,Bob,,2,First door,5,5,applied\r\n"), std::string::npos) << ledger;
}

}  // namespace
