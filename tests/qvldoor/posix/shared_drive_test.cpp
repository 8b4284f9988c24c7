// One drive, several users, for real: the drive's files as links planted by
// whoever may write its directory (refused by every edit and the door's
// pledge, the file they point to left byte for byte), a link swapped in and
// out while root edits, a drive shared by a group that the sysop, a board's
// user and root edit in turn, root's edit in a board user's own drive, and
// the append-only attribute. The programs run as real processes, as other
// users where the test is root (by number: no accounts are needed).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/door_screens.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Users and groups no account has: the messages name them "uid N".
constexpr int kSysop = 47101, kBoard = 47102, kGroup = 47100;

struct Stat {
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t mode = 0;
  bool operator==(const Stat& o) const { return uid == o.uid && gid == o.gid && mode == o.mode; }
};
Stat StatOf(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return {st.st_uid, st.st_gid, static_cast<mode_t>(st.st_mode & 07777)};
}

class SharedDriveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    chmod(top_.path().c_str(), 0755);
    fs::create_directories(drive_);
    fs::create_directories(outside_);
    ASSERT_EQ(RunQvltool(drive_, {"init"}).exitCode, 0);
    // The programs from copies every user can reach.
    fs::create_directories(bin_);
    for (const std::string& program : {QvltoolBinary(), std::string(QVLDOOR_BINARY)}) {
      std::string copy = bin_ + "/" + fs::path(program).filename().string();
      fs::copy_file(program, copy);
      chmod(copy.c_str(), 0755);
    }
    WriteFile(drive_ + "/DOOR.SYS", DoorSys("24", "3600"));
    chmod((drive_ + "/DOOR.SYS").c_str(), 0644);
  }

  // qvltool, or the door's pledge of $5 to slot 2, as a user (-1: as this one).
  RunResult Tool(std::vector<std::string> args, int uid = -1, int gid = -1, std::vector<int> groups = {}) const {
    RunOptions options;
    options.args = std::move(args);
    options.uid = uid;
    options.gid = gid;
    options.groups = std::move(groups);
    return RunProgram(bin_ + "/qvltool", drive_, options);
  }
  RunResult DoorPledge(int uid = -1, int gid = -1, std::vector<int> groups = {}) const {
    RunOptions options;
    options.pipeInput = true;
    options.input = "p2\r5\ryq";
    options.args = {"--stdio", "DOOR.SYS"};
    options.uid = uid;
    options.gid = gid;
    options.groups = std::move(groups);
    return RunProgram(bin_ + "/qvldoor", drive_, options);
  }

  TempDir top_;
  const std::string drive_ = top_ / "drive", outside_ = top_ / "outside", bin_ = top_ / "bin";
};

// What the link refusal says of QVL.DAT pointing at `target`.
std::string LinkRefused(const std::string& name, const std::string& target) {
  return name + " is a symbolic link (to " + target +
         "): an edit never reads or writes the drive's files through a link, since whoever may write the drive's "
         "directory could aim it at any file; put the file itself where the link is (a copy of what it points to), "
         "then edit again; nothing was changed";
}

// A root-only file outside the drive, as QVL.DAT or QVL.CTL by a link: every
// edit and the door's pledge refuse, and nothing outside the drive changes.
TEST_F(SharedDriveTest, ALinkToAFileOutsideIsRefusedByEveryEditAndTheDoor) {
  ASSERT_EQ(RunQvltool(drive_, {"dump", ".", "-o", "drive.toml"}).exitCode, 0);
  const std::string victim = outside_ + "/secret";
  for (const char* name : {"QVL.DAT", "QVL.CTL"}) {
    SCOPED_TRACE(name);
    const std::string link = drive_ + "/" + name, kept = drive_ + "/kept";
    // A file of root's that the run and the door read as the drive's own.
    WriteFile(victim, ReadFile(link));
    chmod(victim.c_str(), 0600);
    fs::rename(link, kept);
    fs::create_symlink(victim, link);
    const std::map<std::string, std::string> outside = FilesUnder(outside_);
    const Stat victimStat = StatOf(victim);
    const std::vector<std::vector<std::string>> edits = {{"set", "3", "name=Mine"},
                                                         {"pledge", "2", "5"},
                                                         {"pledge", "2", "5", "--from", "Jo"},
                                                         {"pay", "2", "5"},
                                                         {"build", "--force", "drive.toml"},
                                                         {"init", "--force"}};
    for (const auto& args : edits) {
      SCOPED_TRACE(args[0] + " " + args.back());
      RunResult result = Tool(args);
      EXPECT_EQ(result.exitCode, 1);
      EXPECT_EQ(result.err, "qvltool: " + LinkRefused(name, victim) + "\n");
    }
    RunResult door = DoorPledge();
    EXPECT_EQ(door.exitCode, 3) << door.err;
    EXPECT_NE(door.err.find(LinkRefused(name, victim)), std::string::npos) << door.err;
    RunResult check = Tool({"check"});
    EXPECT_NE(check.out.find("warning: " + LinkRefused(name, victim) +
                             " (quovalen reads through it; every edit and the door's pledge refuse it)\n"),
              std::string::npos)
        << check.out;
    EXPECT_EQ(FilesUnder(outside_), outside);
    EXPECT_TRUE(StatOf(victim) == victimStat);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_FALSE(fs::exists(drive_ + "/QVLEDGER.CSV"));
    fs::remove(link);
    fs::rename(kept, link);
  }
}

// A link to a missing file, as QVL.DAT or as the journal, is named as such.
TEST_F(SharedDriveTest, ADanglingDoorFileOrJournalIsNamedAsALinkToAMissingFile) {
  const std::string gone = outside_ + "/gone";
  fs::rename(drive_ + "/QVL.DAT", drive_ + "/kept");
  fs::create_symlink(gone, drive_ + "/QVL.DAT");
  RunResult pledge = Tool({"pledge", "2", "5"});
  EXPECT_EQ(pledge.exitCode, 1);
  EXPECT_EQ(pledge.err, "qvltool: QVL.DAT is a symbolic link to a missing file (" + gone +
                            "): an edit never writes through a link; remove the link (then `qvltool init` writes a "
                            "starter drive), or put the drive's file itself in its place\n");
  fs::remove(drive_ + "/QVL.DAT");
  fs::rename(drive_ + "/kept", drive_ + "/QVL.DAT");

  fs::create_symlink(gone, drive_ + "/QVL.JNL");
  const std::map<std::string, std::string> before = FilesUnder(drive_);
  RunResult journal = Tool({"pledge", "2", "5"});
  EXPECT_EQ(journal.exitCode, 1);
  EXPECT_EQ(journal.err, "qvltool: QVL.JNL is a symbolic link to a missing file (" + gone +
                             "): the drive's files are files of their own in its directory, never links; remove the "
                             "link; until then no edit goes ahead and quovalen does not run\n");
  EXPECT_EQ(FilesUnder(drive_), before);
  EXPECT_FALSE(fs::exists(gone));
  EXPECT_TRUE(fs::is_symlink(drive_ + "/QVL.JNL"));
}

// The door's user swaps QVL.DAT between a file and a link to root's file, as
// fast as it can, while root edits 300 times: whatever each edit meets,
// nothing outside the drive changes.
TEST_F(SharedDriveTest, ALinkSwappedInAndOutWhileRootEditsTouchesNothingOutside) {
  ASSERT_EQ(RunQvltool(drive_, {"dump", ".", "-o", "drive.toml"}).exitCode, 0);
  const std::string victim = outside_ + "/secret";
  WriteFile(victim, "root's own, 0600\n");
  chmod(victim.c_str(), 0600);
  const std::map<std::string, std::string> outside = FilesUnder(outside_);
  const Stat victimStat = StatOf(victim);
  const std::string doors = ReadFile(drive_ + "/QVL.DAT");
  const std::string qvlDat = drive_ + "/QVL.DAT", link = drive_ + "/swap-link", file = drive_ + "/swap-file";
  pid_t swapper = fork();
  ASSERT_GE(swapper, 0);
  if (swapper == 0) {
    for (;;) {
      unlink(link.c_str());
      if (symlink(victim.c_str(), link.c_str()) == 0) rename(link.c_str(), qvlDat.c_str());
      FILE* f = std::fopen(file.c_str(), "wb");
      if (f != nullptr) {
        std::fwrite(doors.data(), 1, doors.size(), f);
        std::fclose(f);
        rename(file.c_str(), qvlDat.c_str());
      }
      // Each state held a moment, so that on a loaded machine an edit still
      // meets the file now and then, and the race is run both ways.
      usleep(static_cast<useconds_t>(std::rand() % 400));
    }
  }
  const std::vector<std::vector<std::string>> edits = {{"pledge", "2", "1"},
                                                       {"set", "3", "name=Swap"},
                                                       {"pledge", "2", "1", "--from", "Root"},
                                                       {"build", "--force", "drive.toml"}};
  int through = 0;
  for (int i = 0; i < 300; ++i) through += Tool(edits[i % edits.size()]).exitCode == 0 ? 1 : 0;
  kill(swapper, SIGKILL);
  waitpid(swapper, nullptr, 0);
  EXPECT_EQ(FilesUnder(outside_), outside);
  EXPECT_TRUE(StatOf(victim) == victimStat);
  EXPECT_EQ(ListDirectory(outside_), std::vector<std::string>{"secret"});
  // Some went through, between the swaps, and so the race was run.
  EXPECT_GT(through, 0);
}

// A drive shared by a group, set up as the manual says (group, chgrp -R,
// chmod 2775 and g+w): the sysop, the board's user (in the group) and root
// edit it in turn, each going through and leaving every file the group's to
// edit; root's new files are the drive owner's.
TEST_F(SharedDriveTest, TheSysopTheBoardsUserAndRootEditAGroupsDriveInTurn) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the edits as the sysop and the board's user";
  for (const std::string& path : {drive_, drive_ + "/QVL.CTL", drive_ + "/QVL.DAT", drive_ + "/DOOR.SYS"})
    ASSERT_EQ(chown(path.c_str(), kSysop, kGroup), 0) << path;
  chmod(drive_.c_str(), 02775);
  for (const char* name : {"QVL.CTL", "QVL.DAT"}) chmod((drive_ + "/" + name).c_str(), 0664);
  fs::remove(drive_ + "/QVL.LCK");
  struct Step {
    const char* who;
    std::function<RunResult()> run;
  } steps[] = {
      // clang-format off
      {"root's pledge, making the ledger", [&] { return Tool({"pledge", "2", "1", "--from", "Root"}); }},
      {"the board's door pledge", [&] { return DoorPledge(kBoard, kBoard, {kGroup}); }},
      {"the sysop's payment", [&] { return Tool({"pay", "2", "3", "--from", "Sy"}, kSysop, kSysop, {kGroup}); }},
      {"the board's door pledge again", [&] { return DoorPledge(kBoard, kBoard, {kGroup}); }},
      {"the sysop's set", [&] { return Tool({"set", "3", "name=Ours"}, kSysop, kSysop, {kGroup}); }},
      {"root's pledge", [&] { return Tool({"pledge", "2", "1", "--from", "Root"}); }},
      {"the board's door pledge at last", [&] { return DoorPledge(kBoard, kBoard, {kGroup}); }},
      // clang-format on
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.who);
    RunResult result = step.run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    for (const char* name : {"QVL.CTL", "QVL.DAT", "QVL.LCK", "QVLEDGER.CSV"}) {
      SCOPED_TRACE(name);
      Stat st = StatOf(drive_ + "/" + name);
      EXPECT_EQ(st.gid, static_cast<gid_t>(kGroup));
      EXPECT_EQ(st.mode & 0060, 0060u);
      EXPECT_TRUE(st.uid == static_cast<uid_t>(kSysop) || st.uid == static_cast<uid_t>(kBoard)) << st.uid;
    }
  }
  // Made by root, the ledger is the drive owner's.
  EXPECT_EQ(StatOf(drive_ + "/QVLEDGER.CSV").uid, static_cast<uid_t>(kSysop));
  std::vector<std::string> lines = LedgerLines(ReadFile(drive_ + "/QVLEDGER.CSV"));
  ASSERT_EQ(lines.size(), 6u);
  for (const std::string& line : lines) EXPECT_TRUE(EndsWith(line, ",applied")) << line;
}

// Root's pledge in a drive the board's user owns gives the new ledger to that
// user, so that the door's next pledge, as that user, goes through.
TEST_F(SharedDriveTest, RootsPledgeInABoardUsersDriveLeavesItTheirs) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to edit another user's drive and run the door as that user";
  for (const std::string& path :
       {drive_, drive_ + "/QVL.CTL", drive_ + "/QVL.DAT", drive_ + "/QVL.LCK", drive_ + "/DOOR.SYS"})
    ASSERT_EQ(chown(path.c_str(), kBoard, kBoard), 0) << path;
  chmod(drive_.c_str(), 0755);
  RunResult root = Tool({"pledge", "2", "4", "--from", "Sy"});
  ASSERT_EQ(root.exitCode, 0) << root.err;
  EXPECT_TRUE(StatOf(drive_ + "/QVLEDGER.CSV") == (Stat{kBoard, kBoard, 0644}));
  EXPECT_TRUE(StatOf(drive_ + "/QVL.DAT") == (Stat{kBoard, kBoard, 0644}));
  RunResult door = DoorPledge(kBoard, kBoard);
  ASSERT_EQ(door.exitCode, 0) << door.err;
  std::vector<std::string> lines = LedgerLines(ReadFile(drive_ + "/QVLEDGER.CSV"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(EndsWith(lines[1], ",applied")) << lines[1];
}

// A replace by a user who may write the directory but is neither the file's
// owner nor in its group would take the file from them: refused, saying whom
// to run as, and never to join a group of root's.
TEST_F(SharedDriveTest, AReplaceByOneOutsideTheFilesGroupSaysWhomToRunAs) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the edit as another user";
  ASSERT_EQ(chown(drive_.c_str(), kBoard, kBoard), 0);
  chmod(drive_.c_str(), 0755);
  fs::remove(drive_ + "/QVL.LCK");
  const std::map<std::string, std::string> before = FilesUnder(drive_);
  RunResult set = Tool({"set", "3", "name=Mine"}, kBoard, kBoard);
  EXPECT_EQ(set.exitCode, 1);
  EXPECT_NE(set.err.find("qvltool: QVL.DAT: cannot give the new file the group of the one it replaces (root), since "
                         "this user, uid " +
                         std::to_string(kBoard) +
                         ", is not in it: run this as root "
                         "(Operation not permitted)"),
            std::string::npos)
      << set.err;
  EXPECT_EQ(set.err.find("to group root"), std::string::npos) << set.err;
  EXPECT_EQ(set.err.find("in group root"), std::string::npos) << set.err;
  fs::remove(drive_ + "/QVL.LCK");
  EXPECT_EQ(FilesUnder(drive_), before);
}

// The append-only attribute refuses every replace, root's too: named as such,
// with the command that takes it off, whatever the file's mode says.
TEST_F(SharedDriveTest, TheAppendOnlyAttributeIsNamed) {
  const std::string doors = drive_ + "/QVL.DAT";
  if (std::system(("chattr +a " + doors + " 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "chattr +a does not work here (no chattr, no root, or a file system without attributes)";
  const std::string before = ReadFile(doors);
  RunResult pledge = Tool({"pledge", "2", "5"});
  std::system(("chattr -a " + doors).c_str());
  EXPECT_EQ(pledge.exitCode, 1);
  const std::string whole = fs::canonical(drive_).string() + "/QVL.DAT";
  // Refused before anything is written.
  EXPECT_EQ(pledge.err, "qvltool: " + whole +
                            " has the append-only attribute (`lsattr` shows an a), which lets no one, root neither, "
                            "replace, rename or rewrite it, whatever its mode: `chattr -a " +
                            whole + "` (as root) takes it off\n");
  EXPECT_EQ(ReadFile(doors), before);
}

}  // namespace
