// What Windows makes for qvltool: drive letters and backslashes, the
// read-only attribute, the lock that LockFileEx takes, the replace that keeps
// the replaced file's attributes, and render, which Windows does without.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "qvltool/daily_work.h"
#include "support/bulletin_text.h"
#include "support/fixtures.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The scratch directory as the Windows shell gives a path: drive letter and backslashes.
std::string WindowsPath(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

std::wstring Wide(const std::string& path) { return PathOf(path).wstring(); }

TEST_F(DailyWorkTest, DriveLettersAndBackslashes) {
  std::string dir = WindowsPath(dir_.path());
  ASSERT_EQ(dir[1], ':');
  RunResult made = RunQvltool(dir_.path(), {"init", dir + "\\BBS\\DRIVE"});
  EXPECT_EQ(made.exitCode, 0) << made.err;
  EXPECT_EQ(made.out.substr(0, made.out.find('\n')),
            "wrote a starter drive: " + dir + "\\BBS\\DRIVE\\QVL.CTL and " + dir + "\\BBS\\DRIVE\\QVL.DAT");
  RunResult pledged = RunQvltool(dir_.path(), {"pledge", "2", "7", dir + "\\BBS\\DRIVE"});
  EXPECT_EQ(pledged.exitCode, 0) << pledged.err;
  EXPECT_EQ(pledged.out, "  First door" + Blanks(30) + " Need Pledges    $25     $7     $0  \n");
  RunResult dumped = RunQvltool(dir_.path(), {"dump", "BBS\\DRIVE", "-o", "BBS\\drive.toml"});
  EXPECT_EQ(dumped.exitCode, 0) << dumped.err;
  EXPECT_NE(ReadFile(dir_ / "BBS/drive.toml").find("pledged = 7\n"), std::string::npos);
  RunResult checked = RunQvltool(dir_.path(), {"check", dir + "\\BBS\\DRIVE"});
  EXPECT_EQ(checked.out, "quovalen would go through in " + dir + "\\BBS\\DRIVE\n");
  // A path from the root of the current drive with forward slashes is a path,
  // not a Windows-style option. (Wine opens such a path as one of its host's
  // own, so only how the command line is taken is checked here.)
  std::string rooted = dir_.path().substr(2) + "/BBS/DRIVE";
  for (char& c : rooted)
    if (c == '\\') c = '/';
  ASSERT_EQ(rooted[0], '/');
  RunResult slashed = RunQvltool(dir_.path(), {"check", rooted});
  EXPECT_NE(slashed.exitCode, 2) << slashed.err;
  EXPECT_EQ(slashed.err.find("not expected"), std::string::npos) << slashed.err;
}

// The read-only attribute is DOS's read-only mark: quovalen stops on it, and
// the check says how the sysop takes it off.
TEST_F(DailyWorkTest, CheckOfTheReadOnlyAttribute) {
  auto readOnly = [&](const char* name) {
    return [this, name] {
      if (!FileExists(dir_ / name)) WriteFile(dir_ / name, "old");
      ASSERT_TRUE(SetFileAttributesW(Wide(dir_ / name).c_str(), FILE_ATTRIBUTE_READONLY));
    };
  };
  const CheckCase cases[] = {
      {"QVL.DAT read-only", readOnly("QVL.DAT"), 1,
       "error: QVL.DAT has the read-only attribute, DOS's read-only mark: quovalen stops with error 5; attrib -r "
       "QVL.DAT"},
      {"a read-only bulletin", readOnly("QVLCOL.ANS"), 1,
       "error: .\\QVLCOL.ANS has the read-only attribute: quovalen stops with error 5; attrib -r .\\QVLCOL.ANS"},
  };
  for (const CheckCase& c : cases) ExpectCheck(c);
  for (const char* name : {"QVL.DAT", "QVLCOL.ANS"}) SetFileAttributesW(Wide(dir_ / name).c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A file another program holds open without sharing: quovalen's open of it
// fails, and the check says so.
TEST_F(DailyWorkTest, CheckOfAFileHeldWithoutSharing) {
  HANDLE held = INVALID_HANDLE_VALUE;
  auto hold = [&](const char* name) {
    return [&, name] {
      if (!FileExists(dir_ / name)) WriteFile(dir_ / name, "old");
      held = CreateFileW(Wide(dir_ / name).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
    };
  };
  const CheckCase cases[] = {
      {"QVL.DAT held", hold("QVL.DAT"), 1,
       "error: QVL.DAT is held open by another program without sharing: quovalen stops with error 5; close it there"},
      {"a bulletin held", hold("QVLCOL.ANS"), 1,
       "error: .\\QVLCOL.ANS is held open by another program without sharing: quovalen stops with error 5; close it "
       "there"},
  };
  for (const CheckCase& c : cases) {
    ExpectCheck(c);
    CloseHandle(held);
  }
}

// An edit keeps the attributes the sysop gave the drive's file.
TEST_F(DailyWorkTest, AnEditKeepsTheFilesAttributes) {
  std::wstring doors = Wide(dir_ / "QVL.DAT");
  ASSERT_TRUE(SetFileAttributesW(doors.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  RunResult pledged = RunQvltool(dir_.path(), {"pledge", "2", "3"});
  EXPECT_EQ(pledged.exitCode, 0) << pledged.err;
  DWORD attributes = GetFileAttributesW(doors.c_str());
  EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(static_cast<unsigned char>(ReadFile(dir_ / "QVL.DAT")[438 + 53]), 3);
  EXPECT_EQ(ListDirectory(dir_.path()), (std::vector<std::string>{"QVL.CTL", "QVL.DAT", "QVL.LCK"}));
}

// Another program holding the drive's lock (LockFileEx on QVL.LCK) makes an
// edit wait, then stop with the drive unchanged; released, the edit goes through.
TEST_F(DailyWorkTest, TheLockIsWindowsOwn) {
  HANDLE lock = CreateFileW(Wide(dir_ / "QVL.LCK").c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  OVERLAPPED at = {};
  ASSERT_TRUE(LockFileEx(lock, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));
  std::string before = ReadFile(dir_ / "QVL.DAT");
  RunResult busy = RunQvltool(dir_.path(), {"pledge", "2", "1", "--wait", "0"});
  EXPECT_EQ(busy.exitCode, 1);
  EXPECT_EQ(busy.err,
            "qvltool: another program is editing the drive (QVL.LCK is locked); nothing was changed; try again, or "
            "give it longer with --wait SECONDS\n");
  EXPECT_EQ(ReadFile(dir_ / "QVL.DAT"), before);
  UnlockFileEx(lock, 0, 1, 0, &at);
  CloseHandle(lock);
  RunResult pledged = RunQvltool(dir_.path(), {"pledge", "2", "1", "--wait", "0"});
  EXPECT_EQ(pledged.exitCode, 0) << pledged.err;
}

TEST_F(DailyWorkTest, RenderSaysWhatToUseInstead) {
  WriteFile(dir_ / "bulletin.ans", "\x1b[1;34mA\r\n");
  RunResult render = RunQvltool(dir_.path(), {"render", "bulletin.ans", "-o", "bulletin.png"});
  EXPECT_EQ(render.exitCode, 1);
  EXPECT_EQ(render.err,
            "qvltool: render is not available on Windows (libansilove is not built for it): run `qvltool render` on "
            "Linux, or open the bulletin in an ANSI art viewer\n");
  EXPECT_FALSE(FileExists(dir_ / "bulletin.png"));
}

// The drive's own files are files on a disk: a directory in the place of the
// ledger, the journal or the lock is refused at once, naming it, and so is a
// ledger with a second name, which the drive would write through.
TEST_F(DailyWorkTest, TheDrivesOwnFilesArePlainFilesOfTheirOwn) {
  struct {
    const char* name;
    std::function<void()> make;
    std::string err;
  } cases[] = {
      {"the ledger a directory", [&] { fs::create_directory(PathOf(dir_ / "QVLEDGER.CSV")); },
       "qvltool: QVLEDGER.CSV is a directory, not a plain file: the drive's files are plain files; move it away\n"},
      {"the journal a directory", [&] { fs::create_directory(PathOf(dir_ / "QVL.JNL")); },
       "qvltool: QVL.JNL is a directory, not a plain file: the drive's files are plain files; move it away\n"},
      {"the lock a directory", [&] { fs::create_directory(PathOf(dir_ / "QVL.LCK")); },
       "qvltool: QVL.LCK is a directory, not a plain file: the drive's files are plain files; move it away\n"},
      {"the ledger with a second name",
       [&] {
         WriteFile(dir_ / "other.csv", "kept\r\n");
         fs::create_hard_link(PathOf(dir_ / "other.csv"), PathOf(dir_ / "QVLEDGER.CSV"));
       },
       "qvltool: QVLEDGER.CSV has 2 names (hard links): the drive writes this file in place, so it must be a file of "
       "its own; copy it and move the copy over it\n"},
  };
  std::string doors = ReadFile(dir_ / "QVL.DAT");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"QVLEDGER.CSV", "QVL.JNL", "QVL.LCK", "other.csv"}) fs::remove_all(PathOf(dir_ / name));
    c.make();
    RunResult result = RunQvltool(dir_.path(), {"pledge", "2", "5", "--from", "Jo"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(ReadFile(dir_ / "QVL.DAT"), doors);
  }
  EXPECT_EQ(ReadFile(dir_ / "other.csv"), "kept\r\n");
}

}  // namespace
