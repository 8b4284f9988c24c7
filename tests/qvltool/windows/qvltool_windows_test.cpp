// What Windows makes for qvltool: drive letters and backslashes, a drive's
// current folder, UNC and \\?\ paths, device names, the read-only attribute,
// a file held without sharing, the lock that LockFileEx takes, the replace
// that keeps the replaced file's attributes, and render, which Windows does
// without.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "qvltool/daily_work.h"
#include "support/bulletin_text.h"
#include "support/fixtures.h"
#include "support/report.h"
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

using Names = std::vector<std::string>;
const Names kDrive = {"QVL.CTL", "QVL.DAT", "QVL.LCK"};

DWORD AttributesOf(const std::string& path) { return GetFileAttributesW(Wide(path).c_str()); }

// "Z:" and "Z:NAME" are the current folder of drive Z and a folder in it, as
// the shell and quovalen take them: for the drive's directory and in
// bulletin_dir, where `check` resolves them as the run started in the drive's
// folder does, not against qvltool's own folder.
TEST_F(DailyWorkTest, ADriveLetterWithoutARootIsThatDrivesCurrentFolder) {
  std::string dir = WindowsPath(dir_.path());
  std::string drive = dir.substr(0, 2);
  RunResult made = RunQvltool(dir_.path(), {"init", drive + "NEWREL3"});
  EXPECT_EQ(made.exitCode, 0) << made.err;
  EXPECT_EQ(made.out.substr(0, made.out.find('\n')),
            "wrote a starter drive: " + drive + "NEWREL3\\QVL.CTL and " + drive + "NEWREL3\\QVL.DAT");
  EXPECT_EQ(ListDirectory(dir_ / "NEWREL3"), kDrive);
  RunResult checked = RunQvltool(dir_ / "NEWREL3", {"check", drive});
  EXPECT_EQ(checked.out, "quovalen would go through in " + drive + "\n");
  RunResult pledged = RunQvltool(dir_ / "NEWREL3", {"pledge", "2", "4", drive});
  EXPECT_EQ(pledged.exitCode, 0) << pledged.err;
  EXPECT_EQ(static_cast<unsigned char>(ReadFile(dir_ / "NEWREL3/QVL.DAT")[438 + 53]), 4);

  // Where there is no drive, a bare drive is not its root: nothing is made in either.
  fs::create_directory(PathOf(dir_ / "empty"));
  bool rootLockBefore = FileExists(drive + "\\QVL.LCK");
  RunResult none = RunQvltool(dir_ / "empty", {"pledge", "2", "1", drive});
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_EQ(none.err, "qvltool: there is no drive in " + drive + " (" + dir +
                          "\\empty): QVL.CTL and QVL.DAT are both "
                          "missing; `qvltool init " +
                          drive + "` writes a starter drive\n");
  EXPECT_TRUE(ListDirectory(dir_ / "empty").empty());
  EXPECT_EQ(FileExists(drive + "\\QVL.LCK"), rootLockBefore);

  // bulletin_dir 'Z:GEN' is GEN in the drive's folder, where the run starts;
  // the GEN of qvltool's own folder is not the one meant.
  fs::create_directory(PathOf(dir_ / "GEN"));
  WriteFile(dir_ / "gen.toml",
            "[control]\nbulletin_dir = '" + drive +
                "GEN'\ncolour_file = 'C.ANS'\nplain_file = 'P.ASC'\n[[door]]\nslot = 1\nname = 'A'\n");
  RunResult built = RunQvltool(dir_.path(), {"build", "--force", "gen.toml", "NEWREL3"});
  ASSERT_EQ(built.exitCode, 0) << built.err;
  RunResult missing = RunQvltool(dir_.path(), {"check", "NEWREL3"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.out, "error: bulletin_dir " + dir +
                             "\\NEWREL3\\GEN does not exist: quovalen stops with error 3; "
                             "create it\nquovalen would stop or do harm in NEWREL3: 1 problem to mend first\n");
  EXPECT_EQ(RunProgram(QuovalenBinary(), dir_ / "NEWREL3").exitCode, 3);
  fs::create_directory(PathOf(dir_ / "NEWREL3/GEN"));
  RunResult through = RunQvltool(dir_.path(), {"check", "NEWREL3"});
  EXPECT_EQ(through.out, "quovalen would go through in NEWREL3\n");
  RunResult run = RunProgram(QuovalenBinary(), dir_ / "NEWREL3");
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(ListDirectory(dir_ / "NEWREL3/GEN"), (Names{"C.ANS", "P.ASC"}));
  EXPECT_TRUE(ListDirectory(dir_ / "GEN").empty());

  // bulletin_dir 'Z:' alone is that folder too (its blanks stand between
  // the drive and the backslash the run adds), for the check as for the run.
  WriteFile(dir_ / "bare.toml", "[control]\nbulletin_dir = '" + drive +
                                    "'\ncolour_file = 'B.ANS'\nplain_file = 'B.ASC'\n[[door]]\nslot = 1\nname = 'A'\n");
  ASSERT_EQ(RunQvltool(dir_.path(), {"build", "--force", "bare.toml", "NEWREL3"}).exitCode, 0);
  RunResult bare = RunQvltool(dir_.path(), {"check", "NEWREL3"});
  EXPECT_EQ(bare.out, "quovalen would go through in NEWREL3\n");
  RunResult bareRun = RunProgram(QuovalenBinary(), dir_ / "NEWREL3");
  EXPECT_EQ(bareRun.exitCode, 0) << bareRun.out;
  EXPECT_TRUE(FileExists(dir_ / "NEWREL3/B.ANS"));
  EXPECT_TRUE(FileExists(dir_ / "NEWREL3/B.ASC"));
}

// A \\?\ path is a path, its names joined with backslashes; a UNC
// bulletin_dir is the share, never a folder of the current drive.
TEST_F(DailyWorkTest, VerbatimAndUncPaths) {
  std::string verbatim = "\\\\?\\" + WindowsPath(dir_.path()) + "\\LONG";
  RunResult made = RunQvltool(dir_.path(), {"init", verbatim});
  EXPECT_EQ(made.exitCode, 0) << made.err;
  RunResult pledged = RunQvltool(dir_.path(), {"pledge", "2", "3", verbatim});
  EXPECT_EQ(pledged.exitCode, 0) << pledged.err;
  EXPECT_EQ(static_cast<unsigned char>(ReadFile(dir_ / "LONG/QVL.DAT")[438 + 53]), 3);
  RunResult checked = RunQvltool(dir_.path(), {"check", verbatim});
  EXPECT_EQ(checked.out, "quovalen would go through in " + verbatim + "\n");
  EXPECT_EQ(ListDirectory(dir_ / "LONG"), kDrive);

  WriteFile(
      dir_ / "unc.toml",
      "[control]\nbulletin_dir = '\\\\server\\share\\BBS'\ncolour_file = 'C.ANS'\nplain_file = 'P.ASC'\n[[door]]\n"
      "slot = 1\nname = 'A'\n");
  ASSERT_EQ(RunQvltool(dir_.path(), {"build", "--force", "unc.toml", "LONG"}).exitCode, 0);
  RunResult unc = RunQvltool(dir_.path(), {"check", "LONG"});
  EXPECT_EQ(unc.exitCode, 1);
  EXPECT_EQ(unc.out.substr(0, unc.out.find('\n')),
            "error: bulletin_dir \\\\server\\share\\BBS cannot be reached (no such share, or its server does not "
            "answer): quovalen stops with error 3; share the folder, or give a folder of this machine");
  RunResult run = RunProgram(QuovalenBinary(), dir_ / "LONG");
  EXPECT_EQ(run.exitCode, 3) << run.out;
  EXPECT_FALSE(FileExists("\\server"));  // in the root of the current drive, where the share used to be written
  EXPECT_EQ(ListDirectory(dir_ / "LONG"), kDrive);
  // A drive's own directory on such a share: every command says it cannot be
  // reached, not that it is no directory, and makes nothing.
  const std::string gone = "\\\\server\\share\\DRIVE";
  const std::string said = "qvltool: '" + gone +
                           "' cannot be reached (no such share, or its server does not answer); "
                           "share the folder, or give a folder of this machine\n";
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{{"init"},
                                                                             {"dump"},
                                                                             {"build", "--force", "unc.toml"},
                                                                             {"pledge", "2", "5"},
                                                                             {"pay", "2", "5"},
                                                                             {"set", "2", "cost=5"},
                                                                             {"pledges"},
                                                                             {"check"}}) {
    SCOPED_TRACE(args[0]);
    args.push_back(gone);
    RunResult result = RunQvltool(dir_.path(), args);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, said);
    EXPECT_EQ(result.out, "");
  }
  EXPECT_FALSE(FileExists("\\server"));
}

// Device names: a folder cannot have one, the null device takes dump's
// output, another device is refused.
TEST_F(DailyWorkTest, DeviceNamesAreSaidToBeDevices) {
  std::string dir = WindowsPath(dir_.path());
  const std::string devices =
      " is one of Windows' device names (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9), which no file or folder can "
      "have";
  RunResult con = RunQvltool(dir_.path(), {"init", dir + "\\BBS\\NEW\\CON\\DRIVE"});
  EXPECT_EQ(con.exitCode, 1);
  EXPECT_EQ(con.err, "qvltool: " + dir + "\\BBS\\NEW\\CON: cannot create the directory: CON" + devices +
                         "; choose another name\n");
  EXPECT_EQ(ListDirectory(dir_.path()), kDrive);  // BBS and BBS\NEW taken back

  RunResult nul = RunQvltool(dir_.path(), {"dump", ".", "-o", "NUL"});
  EXPECT_EQ(nul.exitCode, 0) << nul.err;
  EXPECT_EQ(nul.err, "");
  RunResult com = RunQvltool(dir_.path(), {"dump", ".", "-o", "com1"});
  EXPECT_EQ(com.exitCode, 1);
  EXPECT_EQ(com.err, "qvltool: com1: COM1" + devices + "; write to a file\n");
  EXPECT_EQ(ListDirectory(dir_.path()), kDrive);
}

// The read-only attribute refuses a replace by build --force as by pledge,
// before any temporary is made; hidden and system carry over to the new
// files; a temporary left read-only is removed by the next edit.
TEST_F(DailyWorkTest, EveryReplaceKeepsTheAttributesOrRefusesReadOnly) {
  ASSERT_EQ(RunQvltool(dir_.path(), {"dump", ".", "-o", "drive.toml"}).exitCode, 0);
  const Names listed = {"QVL.CTL", "QVL.DAT", "QVL.LCK", "drive.toml"};
  for (const char* name : {"QVL.CTL", "QVL.DAT"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(SetFileAttributesW(Wide(dir_ / name).c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    auto before = FilesUnder(dir_.path());
    const std::string refused = std::string("qvltool: ") + name +
                                " has the read-only attribute, so it is not replaced; "
                                "`attrib -r " +
                                name + "` takes it off";
    RunResult built = RunQvltool(dir_.path(), {"build", "--force", "drive.toml"});
    EXPECT_EQ(built.exitCode, 1);
    EXPECT_EQ(built.err, refused + "; the drive is unchanged\n");
    if (std::string(name) == "QVL.DAT") {
      RunResult pledged = RunQvltool(dir_.path(), {"pledge", "2", "1"});
      EXPECT_EQ(pledged.exitCode, 1);
      EXPECT_EQ(pledged.err, refused + "\n");
      // Refused before the ledger gets a line: no QVLEDGER.CSV is made.
      RunResult from = RunQvltool(dir_.path(), {"pledge", "2", "1", "--from", "Bob"});
      EXPECT_EQ(from.exitCode, 1);
      EXPECT_EQ(from.err, refused + "\n");
    }
    EXPECT_EQ(FilesUnder(dir_.path()), before);
    EXPECT_EQ(ListDirectory(dir_.path()), listed);
    EXPECT_EQ(AttributesOf(dir_ / name) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
              static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(SetFileAttributesW(Wide(dir_ / name).c_str(), FILE_ATTRIBUTE_NORMAL));
  }

  ASSERT_TRUE(SetFileAttributesW(Wide(dir_ / "QVL.CTL").c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(SetFileAttributesW(Wide(dir_ / "QVL.DAT").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  WriteFile(dir_ / "drive.toml", ReadFile(dir_ / "drive.toml") + "\n[[door]]\nslot = 3\nname = \"Third\"\n");
  RunResult built = RunQvltool(dir_.path(), {"build", "--force", "drive.toml"});
  EXPECT_EQ(built.exitCode, 0) << built.err;
  EXPECT_EQ(ReadFile(dir_ / "QVL.DAT").size(), 3u * 438);
  const DWORD kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  EXPECT_EQ(AttributesOf(dir_ / "QVL.CTL") & kept, static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(AttributesOf(dir_ / "QVL.DAT") & kept, static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  EXPECT_EQ(ListDirectory(dir_.path()), listed);

  WriteFile(dir_ / "QVL.DAT.a1b2c3", "left");
  ASSERT_TRUE(SetFileAttributesW(Wide(dir_ / "QVL.DAT.a1b2c3").c_str(), FILE_ATTRIBUTE_READONLY));
  RunResult checked = RunQvltool(dir_.path(), {"check"});
  EXPECT_NE(checked.out.find("warning: .\\QVL.DAT.a1b2c3 is a temporary left by an edit that was stopped, or a "
                             "file named like one: no edit removes it; remove it unless it is a file of yours\n"),
            std::string::npos)
      << checked.out;
  RunResult pledged = RunQvltool(dir_.path(), {"pledge", "2", "1"});
  EXPECT_EQ(pledged.exitCode, 0) << pledged.err;
  // The stray is left for the sysop: by its name it may be a file of theirs.
  std::vector<std::string> withStray = listed;
  withStray.push_back("QVL.DAT.a1b2c3");
  std::sort(withStray.begin(), withStray.end());
  EXPECT_EQ(ListDirectory(dir_.path()), withStray);
  EXPECT_EQ(ReadFile(dir_ / "QVL.DAT.a1b2c3"), "left");
  EXPECT_EQ(AttributesOf(dir_ / "QVL.DAT") & kept, static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
}

// A drive file another program holds without sharing: the edit names the
// file, the cause and what to do; the check names it once.
TEST_F(DailyWorkTest, AFileHeldWithoutSharingIsNamedWithWhatToDo) {
  HANDLE held = CreateFileW(Wide(dir_ / "QVL.DAT").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  std::string before = ReadFile(dir_ / "QVL.CTL");
  RunResult pledged = RunQvltool(dir_.path(), {"pledge", "2", "1"});
  EXPECT_EQ(pledged.exitCode, 1);
  EXPECT_EQ(pledged.err,
            "qvltool: QVL.DAT: another program has it open without sharing (an editor, a viewer, the board itself); "
            "close it there, or wait for that program to finish, then try again\n");
  RunResult checked = RunQvltool(dir_.path(), {"check"});
  EXPECT_EQ(
      checked.out,
      "error: QVL.DAT is held open by another program without sharing: quovalen stops with error 5; close it "
      "there, or wait for that program to finish\nquovalen would stop or do harm in .: 1 problem to mend first\n");
  CloseHandle(held);
  EXPECT_EQ(ListDirectory(dir_.path()), kDrive);
  EXPECT_EQ(RunQvltool(dir_.path(), {"pledge", "2", "1"}).exitCode, 0);
}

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
  for (const char* name : {"QVL.DAT", "QVLCOL.ANS"})
    SetFileAttributesW(Wide(dir_ / name).c_str(), FILE_ATTRIBUTE_NORMAL);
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
       "error: QVL.DAT is held open by another program without sharing: quovalen stops with error 5; close it there, "
       "or wait for that program to finish"},
      {"a bulletin held", hold("QVLCOL.ANS"), 1,
       "error: .\\QVLCOL.ANS is held open by another program without sharing: quovalen stops with error 5; close it "
       "there, or wait for that program to finish"},
  };
  for (const CheckCase& c : cases) {
    ExpectCheck(c);
    CloseHandle(held);
  }
}

// check asks the run's own opens: a folder's read-only attribute refuses no
// file made or written in it, and a bulletin another program holds for
// writing, sharing it for reading and writing, is still one the run's open
// (which shares it only for reading) is refused. Each verdict is held against
// what quovalen then does.
TEST_F(DailyWorkTest, CheckAsksTheRunsOwnOpens) {
  const std::string through = "quovalen would go through in .\n";
  const std::string created = ".\\QVLCOL.ANS   created.\r\n.\\QVLPLAIN.ASC created.\r\n";
  HANDLE held = INVALID_HANDLE_VALUE;
  struct {
    const char* name;
    std::function<void()> setUp;
    std::string check;
    int code;
  } cases[] = {
      {"a read-only folder with the bulletins",
       [&] {
         ASSERT_EQ(RunProgram(QuovalenBinary(), dir_.path()).exitCode, 0);
         ASSERT_TRUE(SetFileAttributesW(Wide(dir_.path()).c_str(), FILE_ATTRIBUTE_READONLY));
       },
       through, 0},
      {"a read-only folder without the bulletins",
       [&] { ASSERT_TRUE(SetFileAttributesW(Wide(dir_.path()).c_str(), FILE_ATTRIBUTE_READONLY)); }, through, 0},
      {"a bulletin held for writing, shared for reading and writing",
       [&] {
         WriteFile(dir_ / "QVLCOL.ANS", "old");
         held = CreateFileW(Wide(dir_ / "QVLCOL.ANS").c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
         ASSERT_NE(held, INVALID_HANDLE_VALUE);
       },
       "error: .\\QVLCOL.ANS is held open by another program without sharing: quovalen stops with error 5; close it "
       "there, or wait for that program to finish\nquovalen would stop or do harm in .: 1 problem to mend first\n",
       5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"QVLCOL.ANS", "QVLPLAIN.ASC"}) fs::remove(PathOf(dir_ / name));
    c.setUp();
    RunResult checked = RunQvltool(dir_.path(), {"check"});
    EXPECT_EQ(checked.out, c.check);
    EXPECT_EQ(checked.exitCode, c.code == 0 ? 0 : 1);
    RunResult run = RunProgram(QuovalenBinary(), dir_.path());
    if (c.code == 0) {
      EXPECT_EQ(run.exitCode, 0) << run.out;
      EXPECT_EQ(run.err, created);
    } else {
      ExpectStop(run, c.code, kAtBulletinCreate, "");
    }
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    held = INVALID_HANDLE_VALUE;
    SetFileAttributesW(Wide(dir_.path()).c_str(), FILE_ATTRIBUTE_DIRECTORY);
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
       "qvltool: QVL.JNL is a directory, not a plain file: the drive's files are plain files; move it away; until then "
       "no edit goes ahead and quovalen does not run\n"},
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
