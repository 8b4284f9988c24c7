// Edits that never lose a pledge, on the real binaries with real files and
// processes: one writer at a time under the drive's lock, a finished edit
// surviving a power cut, both files or neither, links kept, bounded reads, no
// output over the drive, quovalen reading one pair, and check seeing the
// bulletin links a run as root would follow.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/bulletin_text.h"
#include "support/fixtures.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

uint16_t Amount(const std::string& doors, int slot, int offset) {
  size_t at = static_cast<size_t>(slot - 1) * 438 + static_cast<size_t>(offset);
  return static_cast<uint16_t>(static_cast<unsigned char>(doors[at]) | static_cast<unsigned char>(doors[at + 1]) << 8);
}
constexpr int kPledged = 53, kPaid = 55;

// Every file of a directory and what it holds.
std::vector<std::pair<std::string, std::string>> FilesIn(const std::string& dir) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const std::string& name : ListDirectory(dir)) files.push_back({name, ReadFile(dir + "/" + name)});
  return files;
}

// A drive document written by hand: slot 1 named `door` with `pledged`, the
// colour bulletin named `colour`.
std::string DriveDocument(const std::string& colour, const std::string& door, int pledged) {
  return "[control]\nbulletin_dir = \".\"\ncolour_file = \"" + colour +
         "\"\nplain_file = \"QVLPLAIN.ASC\"\n\n[[door]]\nslot = 1\nname = \"" + door +
         "\"\npledged = " + std::to_string(pledged) + "\n";
}

// Starts `count` qvltool processes at once and waits for all; their exit codes.
std::vector<int> AllAtOnce(const std::string& dir, const std::vector<std::vector<std::string>>& commands) {
  std::vector<pid_t> pids;
  for (const auto& args : commands) {
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir.c_str()) != 0) _exit(127);
      std::vector<std::string> words = TargetCommand(QvltoolBinary());  // under the emulator of a cross build
      words.insert(words.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (auto& w : words) argv.push_back(w.data());
      argv.push_back(nullptr);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      execv(argv[0], argv.data());
      _exit(127);
    }
    pids.push_back(pid);
  }
  std::vector<int> codes;
  for (pid_t pid : pids) {
    int status = 0;
    waitpid(pid, &status, 0);
    codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
  return codes;
}

class SafeEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RunQvltool(dir_.path(), {"init"}).exitCode, 0);
    ASSERT_EQ(RunQvltool(dir_.path(), {"set", "3", "name=Third", "cost=100"}).exitCode, 0);
  }
  std::string Doors() { return ReadFile(dir_ / "QVL.DAT"); }
  TempDir dir_;
};

TEST_F(SafeEditTest, FiftyPledgesAtOnceAllLand) {
  std::vector<std::vector<std::string>> pledges(50, {"pledge", "2", "1", ".", "--wait", "120"});
  for (int code : AllAtOnce(dir_.path(), pledges)) EXPECT_EQ(code, 0);
  EXPECT_EQ(Amount(Doors(), 2, kPledged), 50);

  // Pledges and payments on different slots at once: every one lands.
  std::vector<std::vector<std::string>> mixed;
  for (int i = 0; i < 20; ++i) {
    mixed.push_back({"pledge", "2", "1", "--wait", "120"});
    mixed.push_back({"pay", "3", "2", "--wait", "120"});
  }
  for (int code : AllAtOnce(dir_.path(), mixed)) EXPECT_EQ(code, 0);
  EXPECT_EQ(Amount(Doors(), 2, kPledged), 70);
  EXPECT_EQ(Amount(Doors(), 3, kPaid), 40);
  EXPECT_EQ(ListDirectory(dir_.path()), (std::vector<std::string>{"QVL.CTL", "QVL.DAT", "QVL.LCK"}));
}

// Another program holds the lock: the edit waits, then stops and changes
// nothing; a holder that is killed frees the lock at once.
TEST_F(SafeEditTest, TheLockWaitsRunsOutAndIsFreedByAKilledHolder) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t holder = fork();
  if (holder == 0) {
    int fd = open((dir_ / "QVL.LCK").c_str(), O_RDWR);
    if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
    if (write(ready[1], "x", 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  std::string before = Doors();
  RunResult busy = RunQvltool(dir_.path(), {"pledge", "2", "5", "--wait", "1"});
  EXPECT_EQ(busy.exitCode, 1);
  EXPECT_EQ(busy.err,
            "qvltool: another program is editing the drive (QVL.LCK is locked); nothing was changed; try again, or "
            "give it longer with --wait SECONDS\n");
  EXPECT_EQ(Doors(), before);

  // quovalen, too, waits for the edit and then stops as for a refused open.
  fs::create_directory(dir_ / "OUT");
  RunResult run = RunProgram(QuovalenBinary(), dir_.path());
  EXPECT_EQ(run.out, "Runtime error 005 at 00E1:0041.\r\n");
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_FALSE(FileExists(dir_ / "QVLCOL.ANS"));

  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  RunResult after = RunQvltool(dir_.path(), {"pledge", "2", "5", "--wait", "1"});
  EXPECT_EQ(after.exitCode, 0) << after.err;
  EXPECT_EQ(Amount(Doors(), 2, kPledged), 5);
  close(ready[0]);
  close(ready[1]);
}

// The manual: without --wait, an edit waits up to 5 seconds for another to
// let the drive go, then stops as for a shorter wait, nothing changed.
TEST_F(SafeEditTest, WithoutWaitAnEditWaitsFiveSeconds) {
  using Clock = std::chrono::steady_clock;
  auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
  // A holder of the drive's lock for `holdSeconds`, or until it is killed (0).
  auto hold = [&](int holdSeconds) {
    int ready[2];
    EXPECT_EQ(pipe(ready), 0);
    pid_t holder = fork();
    if (holder == 0) {
      int fd = open((dir_ / "QVL.LCK").c_str(), O_RDWR);
      if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
      if (write(ready[1], "x", 1) != 1) _exit(1);
      if (holdSeconds == 0) pause();
      sleep(static_cast<unsigned>(holdSeconds));
      _exit(0);
    }
    char byte;
    EXPECT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    close(ready[1]);
    return holder;
  };
  {
    SCOPED_TRACE("the lock held throughout");
    std::string before = Doors();
    pid_t holder = hold(0);
    Clock::time_point start = Clock::now();
    RunResult busy = RunQvltool(dir_.path(), {"pledge", "2", "5"});
    double took = seconds(Clock::now() - start);
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(busy.exitCode, 1);
    EXPECT_EQ(busy.err,
              "qvltool: another program is editing the drive (QVL.LCK is locked); nothing was changed; try again, or "
              "give it longer with --wait SECONDS\n");
    EXPECT_EQ(Doors(), before);
    EXPECT_GE(took, 4.9);
    EXPECT_LT(took, 9.0);
  }
  {
    SCOPED_TRACE("the lock let go of after 3 seconds");
    pid_t holder = hold(3);
    Clock::time_point start = Clock::now();
    RunResult pledge = RunQvltool(dir_.path(), {"pledge", "2", "5"});
    double took = seconds(Clock::now() - start);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(pledge.exitCode, 0) << pledge.err;
    EXPECT_EQ(Amount(Doors(), 2, kPledged), 5);
    EXPECT_GE(took, 2.9);
  }
}

// Whether the process has the file open, by /proc (the emulator of a cross
// build holds its program's files itself).
bool HasOpen(int pid, const std::string& path) {
  std::error_code ec;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::error_code link;
    if (fs::read_symlink(fd.path(), link) == fs::path(path)) return true;
  }
  return false;
}

// Ctrl-C while an edit waits for the lock ends it at once with 130 and the
// line that says so, the drive as it was; one that the parent set to be
// ignored stays ignored, and the wait runs its course.
TEST_F(SafeEditTest, CtrlCInTheLockWaitChangesNothing) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t holder = fork();
  if (holder == 0) {
    int fd = open((dir_ / "QVL.LCK").c_str(), O_RDWR);
    if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
    if (write(ready[1], "x", 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  const std::map<std::string, std::string> before = FilesUnder(dir_.path());
  RunOptions options;
  options.args = {"pledge", "2", "5", "--wait", "10", "--from", "Jo"};
  bool waiting = false;
  auto started = std::chrono::steady_clock::now();
  options.whileRunning = [&](int pid) {
    for (int i = 0; i < 1000 && !waiting; ++i) {
      waiting = HasOpen(pid, dir_ / "QVL.LCK");
      if (!waiting) usleep(10000);
    }
    usleep(100000);  // in the wait's loop
    kill(pid, SIGINT);
  };
  RunResult interrupted = RunProgram(QvltoolBinary(), dir_.path(), options);
  EXPECT_TRUE(waiting);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));  // not the wait's 10 seconds
  EXPECT_EQ(interrupted.exitCode, 130);
  EXPECT_EQ(interrupted.err, "qvltool: interrupted; nothing was changed\n");
  EXPECT_EQ(interrupted.out, "");
  EXPECT_EQ(FilesUnder(dir_.path()), before);

  RunOptions ignored;
  ignored.args = {"pledge", "2", "5", "--wait", "1"};
  ignored.ignoreSigint = true;
  ignored.whileRunning = [&](int pid) {
    usleep(300000);
    kill(pid, SIGINT);
  };
  RunResult waited = RunProgram(QvltoolBinary(), dir_.path(), ignored);
  EXPECT_EQ(waited.exitCode, 1);
  EXPECT_NE(waited.err.find("is locked); nothing was changed"), std::string::npos) << waited.err;
  EXPECT_EQ(FilesUnder(dir_.path()), before);
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
}

// The second of two replaces fails (QVL.DAT is a directory there): the first
// is undone, the message says so, and nothing is left behind.
TEST_F(SafeEditTest, BothFilesOrNeither) {
  RunResult dump = RunQvltool(dir_.path(), {"dump", ".", "-o", "drive.toml"});
  ASSERT_EQ(dump.exitCode, 0) << dump.err;
  std::string control = ReadFile(dir_ / "QVL.CTL");
  fs::remove(dir_ / "QVL.DAT");
  fs::create_directories(dir_ / "QVL.DAT/inside");
  std::string toml = ReadFile(dir_ / "drive.toml");
  toml.replace(toml.find("QVLCOL.ANS"), 10, "OTHER.ANS ");
  WriteFile(dir_ / "drive.toml", toml);
  RunResult build = RunQvltool(dir_.path(), {"build", "--force", "drive.toml"});
  EXPECT_EQ(build.exitCode, 1);
  EXPECT_NE(build.err.find("; the drive is unchanged\n"), std::string::npos) << build.err;
  EXPECT_EQ(ReadFile(dir_ / "QVL.CTL"), control);
  EXPECT_EQ(ListDirectory(dir_.path()), (std::vector<std::string>{"QVL.CTL", "QVL.DAT", "QVL.LCK", "drive.toml"}));
}

// qvltool with `args` under strace, its renames made to fail as `inject`
// says (`error=EIO:when=3+`: the third and every later one); the renames it
// makes are logged to `log`.
RunResult QvltoolWithRenamesFailing(const std::string& dir, const std::string& inject, const std::string& log,
                                    const std::vector<std::string>& args) {
  RunOptions options;
  options.args = {"-f", "-o", log, "-e", "trace=rename,renameat,renameat2",
                  "-e", "inject=rename,renameat,renameat2:" + inject, QvltoolBinary()};
  options.args.insert(options.args.end(), args.begin(), args.end());
  options.hostProgram = true;
  options.env = {{"ASAN_OPTIONS", "detect_leaks=0"}};  // LeakSanitizer cannot work under ptrace
  return RunProgram("/usr/bin/strace", dir, options);
}

// qvltool under strace, its third rename made to fail as `inject` says; the
// renames it makes are logged to `log`. The renames of a build are the
// journal's, QVL.CTL's and then QVL.DAT's, so the third is the second replace.
RunResult BuildWithThirdRenameFailing(const std::string& dir, const std::string& inject, const std::string& log) {
  return QvltoolWithRenamesFailing(dir, inject + ":when=3", log, {"build", "--force", "new.toml"});
}

// The third rename of the log: its target and how it ended, as strace shows
// them (`"QVL.DAT") = ?` for a call the program was killed in).
std::string ThirdRename(const std::string& log) {
  std::istringstream calls(ReadFile(log));
  int renames = 0;
  for (std::string line; std::getline(calls, line);)
    if (line.find(" rename") != std::string::npos && ++renames == 3) return line.substr(line.rfind(", ") + 2);
  return "";
}

class SecondReplaceTest : public SafeEditTest {
 protected:
  void SetUp() override {
    WriteFile(dir_ / "old.toml", DriveDocument("QVLCOL.ANS", "Old door", 1));
    WriteFile(dir_ / "new.toml", DriveDocument("NEW.ANS", "New door", 2));
    ASSERT_EQ(RunQvltool(dir_.path(), {"build", "old.toml"}).exitCode, 0);
  }
  void ExpectOldPair() {
    EXPECT_EQ(ReadFile(dir_ / "QVL.CTL"), ControlFile(".", "QVLCOL.ANS", "QVLPLAIN.ASC"));
    EXPECT_EQ(Doors(), DoorFile({{"Old door", 0, 0, 1, 0}}));
  }
};

// The replace of QVL.DAT fails on the host after QVL.CTL's went through:
// QVL.CTL is put back, and the message says the drive is unchanged.
TEST_F(SecondReplaceTest, AFailedSecondReplaceLeavesTheOldPair) {
  std::string whyNot = WhyStraceCannotTrace();
  if (!whyNot.empty()) GTEST_SKIP() << whyNot;
  struct {
    const char* fault;
    const char* call;
    const char* err;
  } cases[] = {
      {"error=EIO", "\"QVL.DAT\") = -1 EIO (Input/output error) (INJECTED)",
       "qvltool: QVL.DAT: cannot replace it: Input/output error; the drive is unchanged\n"},
      {"error=ENOSPC", "\"QVL.DAT\") = -1 ENOSPC (No space left on device) (INJECTED)",
       "qvltool: QVL.DAT: cannot replace it: No space left on device; the drive is unchanged\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    TempDir logs;
    RunResult build = BuildWithThirdRenameFailing(dir_.path(), c.fault, logs / "renames.log");
    EXPECT_EQ(ThirdRename(logs / "renames.log"), c.call);
    EXPECT_EQ(build.exitCode, 1);
    EXPECT_EQ(build.err, c.err);
    ExpectOldPair();
    EXPECT_EQ(ListDirectory(dir_.path()),
              (std::vector<std::string>{"QVL.CTL", "QVL.DAT", "QVL.LCK", "new.toml", "old.toml"}));
  }
}

// Where there was no QVL.CTL, the one the build made goes again when the
// replace of QVL.DAT fails: the drive is as it was, and says so.
TEST_F(SecondReplaceTest, AFailedSecondReplaceRemovesTheControlFileItMade) {
  std::string whyNot = WhyStraceCannotTrace();
  if (!whyNot.empty()) GTEST_SKIP() << whyNot;
  fs::remove(dir_ / "QVL.CTL");
  TempDir logs;
  RunResult build = BuildWithThirdRenameFailing(dir_.path(), "error=EIO", logs / "renames.log");
  EXPECT_EQ(build.exitCode, 1);
  EXPECT_EQ(build.err, "qvltool: QVL.DAT: cannot replace it: Input/output error; the drive is unchanged\n");
  EXPECT_FALSE(fs::exists(dir_ / "QVL.CTL"));
  EXPECT_EQ(Doors(), DoorFile({{"Old door", 0, 0, 1, 0}}));
  EXPECT_EQ(ListDirectory(dir_.path()), (std::vector<std::string>{"QVL.DAT", "QVL.LCK", "new.toml", "old.toml"}));
}

// QVL.DAT marked immutable (chattr +i), as a file system that refuses to
// replace it: the build stops before either file is replaced.
TEST_F(SecondReplaceTest, AnImmutableDoorFileLeavesTheOldPair) {
  auto chattr = [&](const char* how) {
    RunOptions options;
    options.args = {how, dir_ / "QVL.DAT"};
    options.hostProgram = true;
    return RunProgram("/usr/bin/chattr", dir_.path(), options);
  };
  if (access("/usr/bin/chattr", X_OK) != 0) GTEST_SKIP() << "chattr is not installed (e2fsprogs)";
  RunResult marked = chattr("+i");
  if (marked.exitCode != 0) GTEST_SKIP() << "no immutable mark here (root, and a file system that has it): " << marked.err;
  // The mark goes however the test ends, so that the directory can be removed.
  struct Unmark {
    std::function<void()> unmark;
    ~Unmark() { unmark(); }
  } unmark{[&] { chattr("-i"); }};
  RunResult build = RunQvltool(dir_.path(), {"build", "--force", "new.toml"});
  EXPECT_EQ(build.exitCode, 1);
  EXPECT_EQ(build.err,
            "qvltool: QVL.DAT: cannot keep a second name for it: Operation not permitted; the drive is unchanged\n");
  ExpectOldPair();
  EXPECT_EQ(ListDirectory(dir_.path()),
            (std::vector<std::string>{"QVL.CTL", "QVL.DAT", "QVL.LCK", "new.toml", "old.toml"}));
}

// An init or a build whose write fails where there was no drive leaves
// nothing of its own: not the lock file it made, nor the directories init
// made on the way; a lock file that was there before stays.
TEST(NewDriveTest, AFailedWriteTakesBackWhatTheCommandMade) {
  std::string whyNot = WhyStraceCannotTrace();
  if (!whyNot.empty()) GTEST_SKIP() << whyNot;
  TempDir dir, logs;
  WriteFile(dir / "new.toml", DriveDocument("NEW.ANS", "New door", 2));
  fs::create_directory(dir / "empty");
  fs::create_directory(dir / "locked");
  WriteFile(dir / "locked/QVL.LCK", "");
  struct {
    std::vector<std::string> args;
    const char* journal;  // the first rename: the journal's, made to fail
    std::vector<std::string> left;
  } cases[] = {
      {{"init", "new/drive"}, "new/drive/QVL.JNL", {"empty", "locked", "new.toml"}},
      {{"build", "new.toml", "empty"}, "empty/QVL.JNL", {"empty", "locked", "new.toml"}},
      {{"build", "new.toml", "locked"}, "locked/QVL.JNL", {"empty", "locked", "new.toml"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    RunResult result = QvltoolWithRenamesFailing(dir.path(), "error=EIO:when=1", logs / "renames.log", c.args);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "qvltool: " + std::string(c.journal) +
                              ": cannot replace it: Input/output error; the drive is unchanged\n");
    EXPECT_EQ(ListDirectory(dir.path()), c.left);
    EXPECT_EQ(ListDirectory(dir / "empty"), std::vector<std::string>{});
    EXPECT_EQ(ListDirectory(dir / "locked"), std::vector<std::string>{"QVL.LCK"});
  }
}

// The directory cannot be flushed once both renames are made: the new pair is
// in place but might not outlive a power cut. The build says first that it is
// made, then what failed, with an exit code of its own, and leaves no journal.
TEST_F(SecondReplaceTest, ADirectoryNotFlushedAfterTheRenamesFailsTheBuild) {
  std::string whyNot = WhyStraceCannotTrace();
  if (!whyNot.empty()) GTEST_SKIP() << whyNot;
  TempDir logs;
  RunOptions options;
  // A build flushes its two temporaries, the journal's and the directory
  // after the journal's rename; the fifth flush is the directory's after the
  // renames of QVL.CTL and QVL.DAT.
  options.args = {"-f", "-y", "-o", logs / "flushes.log", "-e", "trace=fsync", "-e", "inject=fsync:error=EIO:when=5",
                  QvltoolBinary(), "build", "--force", "new.toml"};
  options.hostProgram = true;
  options.env = {{"ASAN_OPTIONS", "detect_leaks=0"}};
  RunResult build = RunProgram("/usr/bin/strace", dir_.path(), options);
  std::istringstream calls(ReadFile(logs / "flushes.log"));
  std::vector<std::string> flushes;
  for (std::string line; std::getline(calls, line);)
    if (line.find("fsync(") != std::string::npos) flushes.push_back(line.substr(line.find("fsync(")));
  ASSERT_GE(flushes.size(), 5u);
  EXPECT_TRUE(flushes[4].ends_with("<" + std::string(fs::canonical(dir_.path())) +
                                   ">) = -1 EIO (Input/output error) (INJECTED)"))
      << flushes[4];
  EXPECT_EQ(build.exitCode, 4);
  EXPECT_EQ(build.err,
            "qvltool: the drive is written (QVL.CTL and QVL.DAT are replaced), but a step after it failed: .: cannot "
            "flush the directory to the disk: Input/output error; do not make it again\n");
  EXPECT_EQ(ReadFile(dir_ / "QVL.CTL"), ControlFile(".", "NEW.ANS", "QVLPLAIN.ASC"));
  EXPECT_EQ(Doors(), DoorFile({{"New door", 0, 0, 2, 0}}));
  EXPECT_EQ(ListDirectory(dir_.path()),
            (std::vector<std::string>{"QVL.CTL", "QVL.DAT", "QVL.LCK", "new.toml", "old.toml"}));
}

// A step after the commit fails: the directory's flush after the rename of
// QVL.DAT (the `when`-th fsync), or the ledger's mark after it (its pwrite).
// Each edit says first that it is made, shows its row as a finished one
// does, then what failed, and ends with 4; it stands, and the ledger counts
// the entry (the next edit marks one left pending).
TEST_F(SafeEditTest, AStepFailingAfterTheCommitReportsTheEditMade) {
  std::string whyNot = WhyStraceCannotTrace();
  if (!whyNot.empty()) GTEST_SKIP() << whyNot;
  const std::string flush = ".: cannot flush the directory to the disk: Input/output error";
  const std::string withLedger = " (QVL.DAT is replaced, the ledger's entry written), but a step after it failed: ";
  const std::string row = "  First door" + std::string(30, ' ') + " Need Pledges    $25     $5     $0  \n";
  struct {
    std::vector<std::string> args;
    std::string inject;  // the call and when, for strace
    std::string out, err;
    int pledged, paid;
    std::string ledgerState;  // of the entry, "" for none
  } cases[] = {
      // A pledge flushes its temporary, then the directory after the rename.
      {{"pledge", "2", "5"}, "fsync:error=EIO:when=2", row,
       "qvltool: the pledge is recorded (QVL.DAT is replaced), but a step after it failed: " + flush +
           "; do not make it again\n",
       5, 0, ""},
      {{"pay", "2", "3"}, "fsync:error=EIO:when=2",
       "  First door" + std::string(30, ' ') + " Need Pledges    $25     $5     $3  \n",
       "qvltool: the payment is recorded (QVL.DAT is replaced), but a step after it failed: " + flush +
           "; do not make it again\n",
       5, 3, ""},
      {{"set", "2", "cost=30"}, "fsync:error=EIO:when=2",
       "  First door" + std::string(30, ' ') + " Need Pledges    $30     $5     $3  \n",
       "qvltool: the change is saved (QVL.DAT is replaced), but a step after it failed: " + flush +
           "; do not make it again\n",
       5, 3, ""},
      // With --from on a new ledger: the ledger's line, the directory for the
      // new ledger, the temporary, then the directory after the rename.
      {{"pledge", "2", "4", "--from", "Bob"}, "fsync:error=EIO:when=4",
       "  First door" + std::string(30, ' ') + " Need Pledges    $30     $9     $3  \n",
       "qvltool: the pledge is recorded" + withLedger + flush + "; do not make it again\n", 9, 3, "applied"},
      {{"pledge", "2", "1", "--from", "Bob"}, "pwrite64:error=EIO:when=1",
       "  First door" + std::string(30, ' ') + " Need Pledges    $30    $10     $3  \n",
       "qvltool: the pledge is recorded" + withLedger +
           "QVLEDGER.CSV: cannot write: Input/output error (the entry stays pending; the next edit of the drive "
           "marks it applied); do not make it again\n",
       10, 3, "pending"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.inject);
    TempDir logs;
    RunOptions options;
    std::string call = c.inject.substr(0, c.inject.find(':'));
    options.args = {"-f", "-y", "-o", logs / "calls.log", "-e", "trace=" + call, "-e", "inject=" + c.inject,
                    QvltoolBinary()};
    options.args.insert(options.args.end(), c.args.begin(), c.args.end());
    options.hostProgram = true;
    options.env = {{"ASAN_OPTIONS", "detect_leaks=0"}};
    RunResult edit = RunProgram("/usr/bin/strace", dir_.path(), options);
    if (call == "fsync") {
      // The failed flush is the directory's.
      std::string log = ReadFile(logs / "calls.log");
      size_t injected = log.find("(INJECTED)");
      ASSERT_NE(injected, std::string::npos) << log;
      std::string line = log.substr(0, injected);
      line = line.substr(line.rfind('\n') + 1);
      EXPECT_NE(line.find("<" + std::string(fs::canonical(dir_.path())) + ">) = -1 EIO"), std::string::npos) << line;
    }
    EXPECT_EQ(edit.exitCode, 4);
    EXPECT_EQ(edit.out, c.out);
    EXPECT_EQ(edit.err, c.err);
    EXPECT_EQ(Amount(Doors(), 2, kPledged), c.pledged);
    EXPECT_EQ(Amount(Doors(), 2, kPaid), c.paid);
    if (!c.ledgerState.empty()) {
      std::string ledger = ReadFile(dir_ / "QVLEDGER.CSV");
      EXPECT_TRUE(ledger.ends_with(",2,First door," + c.args[2] + "," + std::to_string(c.pledged) + "," +
                                   c.ledgerState + "\r\n"))
          << ledger;
    }
    EXPECT_EQ(ListDirectory(dir_.path()).size(), c.ledgerState.empty() ? 3u : 4u);
  }
  // The next edit marks the pending entry applied: it is counted.
  ASSERT_EQ(RunQvltool(dir_.path(), {"set", "3", "name=Next"}).exitCode, 0);
  EXPECT_TRUE(ReadFile(dir_ / "QVLEDGER.CSV").ends_with(",2,First door,1,10,applied\r\n"));
}

// A build killed between its two renames leaves the new QVL.CTL with the old
// QVL.DAT: check reports the drive in that state, and the next edit that
// takes the lock finishes the replace before it changes anything.
TEST_F(SecondReplaceTest, ABuildKilledBetweenItsRenamesIsFinishedByTheNextEdit) {
  std::string whyNot = WhyStraceCannotTrace();
  if (!whyNot.empty()) GTEST_SKIP() << whyNot;
  TempDir logs;
  RunResult killed = BuildWithThirdRenameFailing(dir_.path(), "error=EIO:signal=SIGKILL", logs / "renames.log");
  ASSERT_EQ(ThirdRename(logs / "renames.log"), "\"QVL.DAT\") = ?");
  EXPECT_EQ(killed.err, "");
  EXPECT_EQ(ReadFile(dir_ / "QVL.CTL"), ControlFile(".", "NEW.ANS", "QVLPLAIN.ASC"));
  EXPECT_EQ(Doors(), DoorFile({{"Old door", 0, 0, 1, 0}}));

  RunResult check = RunQvltool(dir_.path(), {"check"});
  EXPECT_EQ(check.exitCode, 1);
  EXPECT_NE(check.out.find("error: QVL.JNL shows a replace of QVL.CTL and QVL.DAT left half done"), std::string::npos)
      << check.out;

  // Nor does the nightly run make bulletins of the mixed pair.
  RunResult run = RunProgram(QuovalenBinary(), dir_.path());
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_FALSE(fs::exists(dir_ / "NEW.ANS"));
  EXPECT_FALSE(fs::exists(dir_ / "QVLPLAIN.ASC"));

  RunResult pledge = RunQvltool(dir_.path(), {"pledge", "1", "5"});
  ASSERT_EQ(pledge.exitCode, 0) << pledge.err;
  EXPECT_EQ(ReadFile(dir_ / "QVL.CTL"), ControlFile(".", "NEW.ANS", "QVLPLAIN.ASC"));
  EXPECT_EQ(Doors(), DoorFile({{"New door", 0, 0, 7, 0}}));
  run = RunProgram(QuovalenBinary(), dir_.path());
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(fs::exists(dir_ / "NEW.ANS"));
  fs::remove(dir_ / "NEW.ANS");
  fs::remove(dir_ / "QVLPLAIN.ASC");
  EXPECT_EQ(ListDirectory(dir_.path()),
            (std::vector<std::string>{"QVL.CTL", "QVL.DAT", "QVL.LCK", "new.toml", "old.toml"}));
}

// What the messages of a drive left half replaced say the next edit does.
std::string UntilTheNextEdit(const std::string& does) {
  return "the next edit (`qvltool pledge`, `set`, `build`, or a door's pledge) " + does +
         " before it changes anything, and until then quovalen does not run";
}

// The replace of QVL.DAT fails after QVL.CTL's went through, and putting the
// old QVL.CTL back fails too: every rename from the third on (EIO), or only
// the one that puts it back. The drive is not called unchanged: the message
// says it is half replaced and what the next edit does; the journal and the
// files it names stay, check reports the drive, quovalen does not run on it,
// and the next edit makes the pair whole before it changes anything.
TEST_F(SecondReplaceTest, AnUndoThatFailsKeepsTheJournalAndSaysTheDriveIsHalfReplaced) {
  std::string whyNot = WhyStraceCannotTrace();
  if (!whyNot.empty()) GTEST_SKIP() << whyNot;
  const std::string failed = "qvltool: QVL.DAT: cannot replace it: Input/output error; the drive is half replaced: "
                             "QVL.CTL is the new one and QVL.DAT the old, and putting the old one back failed too (";
  struct {
    const char* name;
    const char* when;  // the renames: the journal's, QVL.CTL's, QVL.DAT's, then the undo's
    std::string err;
    size_t named;  // files the journal names, each there
    bool finished;  // the next edit makes the new pair (or puts the old one back)
  } cases[] = {
      {"every later rename", "3+",
       failed + "QVL.JNL: cannot replace it: Input/output error); QVL.JNL and the files it names are kept: " +
           UntilTheNextEdit("finishes this replace") + "\n",
       3, true},
      // The undo's own journal is written (the fourth), its rename of QVL.CTL's second name fails (the fifth).
      {"the rename that puts QVL.CTL back", "3..5+2",
       failed + "QVL.CTL: cannot replace it: Input/output error); QVL.JNL and the files it names are kept: " +
           UntilTheNextEdit("puts the old one back") + "\n",
       1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(RunQvltool(dir_.path(), {"build", "--force", "old.toml"}).exitCode, 0);
    TempDir logs;
    RunResult build =
        QvltoolWithRenamesFailing(dir_.path(), std::string("error=EIO:when=") + c.when, logs / "renames.log",
                                  {"build", "--force", "new.toml"});
    EXPECT_EQ(build.exitCode, 1);
    EXPECT_EQ(build.err, c.err);
    EXPECT_EQ(ReadFile(dir_ / "QVL.CTL"), ControlFile(".", "NEW.ANS", "QVLPLAIN.ASC"));
    EXPECT_EQ(Doors(), DoorFile({{"Old door", 0, 0, 1, 0}}));
    // Besides the pair, the lock, the journal and the documents: what the journal names.
    std::vector<std::string> names = ListDirectory(dir_.path());
    EXPECT_EQ(names.size(), 6 + c.named) << ::testing::PrintToString(names);
    ASSERT_TRUE(FileExists(dir_ / "QVL.JNL"));
    std::string journal = ReadFile(dir_ / "QVL.JNL");
    for (const std::string& name : names) {
      std::string path = std::string(fs::canonical(dir_.path())) + "/" + name;
      if (name.find('.', 4) != std::string::npos && name.rfind("QVL.", 0) == 0) {
        EXPECT_TRUE(journal.find(path + "\t") != std::string::npos || journal.find(path + "\n") != std::string::npos)
            << name << " is not named in " << journal;
      }
    }

    RunResult check = RunQvltool(dir_.path(), {"check"});
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_NE(check.out.find("error: QVL.JNL shows a replace of QVL.CTL and QVL.DAT left half done: " +
                             UntilTheNextEdit("finishes it") + " (it stops with error 5 rather than read a mixed pair)\n"),
              std::string::npos)
        << check.out;
    RunResult run = RunProgram(QuovalenBinary(), dir_.path());
    EXPECT_EQ(run.exitCode, 5);
    EXPECT_FALSE(fs::exists(dir_ / "NEW.ANS"));

    RunResult pledge = RunQvltool(dir_.path(), {"pledge", "1", "5"});
    ASSERT_EQ(pledge.exitCode, 0) << pledge.err;
    if (c.finished) {
      EXPECT_EQ(ReadFile(dir_ / "QVL.CTL"), ControlFile(".", "NEW.ANS", "QVLPLAIN.ASC"));
      EXPECT_EQ(Doors(), DoorFile({{"New door", 0, 0, 7, 0}}));
    } else {
      EXPECT_EQ(ReadFile(dir_ / "QVL.CTL"), ControlFile(".", "QVLCOL.ANS", "QVLPLAIN.ASC"));
      EXPECT_EQ(Doors(), DoorFile({{"Old door", 0, 0, 6, 0}}));
    }
    EXPECT_EQ(ListDirectory(dir_.path()),
              (std::vector<std::string>{"QVL.CTL", "QVL.DAT", "QVL.LCK", "new.toml", "old.toml"}));
  }
}

// A build killed between its renames, then a repair whose renames fail: the
// repair keeps the journal, the second names and the temporary, says so, and
// changes nothing; check and quovalen still see the drive half replaced, and
// the next edit that can rename finishes it.
TEST_F(SecondReplaceTest, ARepairWhoseRenamesFailKeepsAllItNeeds) {
  std::string whyNot = WhyStraceCannotTrace();
  if (!whyNot.empty()) GTEST_SKIP() << whyNot;
  TempDir logs;
  BuildWithThirdRenameFailing(dir_.path(), "error=EIO:signal=SIGKILL", logs / "killed.log");
  ASSERT_EQ(ThirdRename(logs / "killed.log"), "\"QVL.DAT\") = ?");
  auto left = FilesIn(dir_.path());
  // The pair, the lock, the journal, both second names, QVL.DAT's temporary and the two documents.
  ASSERT_EQ(left.size(), 9u);
  for (const char* when : {"1+", "1"}) {
    SCOPED_TRACE(when);
    RunResult pledge = QvltoolWithRenamesFailing(dir_.path(), std::string("error=EIO:when=") + when,
                                                 logs / "repair.log", {"pledge", "1", "5"});
    EXPECT_EQ(pledge.exitCode, 1);
    EXPECT_EQ(pledge.err, "qvltool: QVL.DAT: cannot replace it: Input/output error; QVL.JNL shows QVL.CTL and QVL.DAT "
                          "left half replaced by an edit that was stopped, and finishing it failed: the journal and the "
                          "files it names are kept, nothing else was changed; " +
                              UntilTheNextEdit("tries again") + "\n");
    EXPECT_EQ(pledge.out, "");
    EXPECT_EQ(FilesIn(dir_.path()), left);
    RunResult check = RunQvltool(dir_.path(), {"check"});
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_NE(check.out.find("error: QVL.JNL shows a replace of QVL.CTL and QVL.DAT left half done"), std::string::npos);
    EXPECT_EQ(RunProgram(QuovalenBinary(), dir_.path()).exitCode, 5);
  }
  RunResult pledge = RunQvltool(dir_.path(), {"pledge", "1", "5"});
  ASSERT_EQ(pledge.exitCode, 0) << pledge.err;
  EXPECT_EQ(ReadFile(dir_ / "QVL.CTL"), ControlFile(".", "NEW.ANS", "QVLPLAIN.ASC"));
  EXPECT_EQ(Doors(), DoorFile({{"New door", 0, 0, 7, 0}}));
  EXPECT_EQ(ListDirectory(dir_.path()),
            (std::vector<std::string>{"QVL.CTL", "QVL.DAT", "QVL.LCK", "new.toml", "old.toml"}));
}

// A sysop's own copies, named as an edit's temporaries are, are kept by every
// edit: by its name alone nothing tells such a file from a killed edit's.
TEST_F(SafeEditTest, ASysopsFilesNamedLikeTemporariesAreKept) {
  const std::string control = ReadFile(dir_ / "QVL.CTL"), doors = Doors();
  WriteFile(dir_ / "QVL.DAT.backup", doors);
  WriteFile(dir_ / "QVL.CTL.241225", control);
  ASSERT_EQ(RunQvltool(dir_.path(), {"dump", "-o", "drive.toml"}).exitCode, 0);
  for (const std::vector<std::string>& edit : {std::vector<std::string>{"pledge", "2", "5"},
                                               {"pledge", "2", "1", "--from", "Bob"}, {"set", "3", "cost=9"},
                                               {"build", "--force", "drive.toml"}}) {
    SCOPED_TRACE(edit[0]);
    RunResult result = RunQvltool(dir_.path(), edit);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadFile(dir_ / "QVL.DAT.backup"), doors);
    EXPECT_EQ(ReadFile(dir_ / "QVL.CTL.241225"), control);
  }
  RunResult check = RunQvltool(dir_.path(), {"check"});
  EXPECT_NE(check.out.find("warning: ./QVL.DAT.backup is a temporary left by an edit that was stopped, or a file "
                           "named like one: no edit removes it; remove it unless it is a file of yours\n"),
            std::string::npos)
      << check.out;
}

// A kill between the two renames of a build: the journal names both replaces,
// the first done. check reports it; the next edit finishes it.
TEST_F(SafeEditTest, AReplaceLeftHalfDoneIsFinishedByTheNextEdit) {
  std::string oldControl = ReadFile(dir_ / "QVL.CTL"), oldDoors = Doors();
  std::string newControl = ControlFile(".", "NEW.ANS", "NEW.ASC");
  std::string newDoors = DoorFile({{"Board"}, {"New door", 0, 10, 0, 0}});
  std::string here = dir_.path();
  WriteFile(dir_ / "QVL.CTL", newControl);           // the first rename went through
  WriteFile(dir_ / "QVL.CTL.back01", oldControl);    // the old file's second name
  WriteFile(dir_ / "QVL.DAT.temp02", newDoors);      // the second is still to come
  WriteFile(dir_ / "QVL.DAT.back02", oldDoors);
  WriteFile(dir_ / "QVL.JNL", here + "/QVL.CTL.temp01\t" + here + "/QVL.CTL\t" + here + "/QVL.CTL.back01\n" + here +
                                  "/QVL.DAT.temp02\t" + here + "/QVL.DAT\t" + here + "/QVL.DAT.back02\n");
  WriteFile(dir_ / "QVL.CTL.zz9xq1", "a temporary of a killed edit");
  RunResult check = RunQvltool(dir_.path(), {"check"});
  EXPECT_EQ(check.exitCode, 1);
  EXPECT_NE(check.out.find("error: QVL.JNL shows a replace of QVL.CTL and QVL.DAT left half done"), std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("warning: ./QVL.CTL.zz9xq1 is a temporary left by an edit that was stopped, or a file "
                           "named like one: no edit removes it; remove it unless it is a file of yours\n"),
            std::string::npos)
      << check.out;
  // What the journal names is the replace's own, which the next edit uses.
  for (const char* named : {"QVL.CTL.back01", "QVL.DAT.temp02", "QVL.DAT.back02"})
    EXPECT_EQ(check.out.find(named), std::string::npos) << check.out;

  RunResult pledge = RunQvltool(dir_.path(), {"pledge", "2", "4"});
  ASSERT_EQ(pledge.exitCode, 0) << pledge.err;
  EXPECT_EQ(ReadFile(dir_ / "QVL.CTL"), newControl);
  std::string expected = newDoors;
  expected[438 + kPledged] = 4;
  EXPECT_EQ(Doors(), expected);
  // The stray is left for the sysop: by its name it may be a file of theirs.
  EXPECT_EQ(ListDirectory(dir_.path()), (std::vector<std::string>{"QVL.CTL", "QVL.CTL.zz9xq1", "QVL.DAT", "QVL.LCK"}));
  EXPECT_EQ(ReadFile(dir_ / "QVL.CTL.zz9xq1"), "a temporary of a killed edit");
}

// What a refused journal's message says around why it is refused.
std::string RefusedJournal(const std::string& why) {
  return "QVL.JNL was written by no edit of this drive: " + why +
         "; no edit follows it, and it is left as it is: put QVL.CTL and QVL.DAT right (see what the journal holds; "
         "`qvltool dump` shows the drive), then remove QVL.JNL; until then no edit goes ahead and quovalen does not "
         "run";
}

// A journal that names anything but the drive's own files was written by no
// edit of this drive, whoever could write the directory: no edit follows it
// and nothing it names is touched, in the drive or outside it; it stays for
// the sysop, check says so, and quovalen does not run.
TEST_F(SafeEditTest, AJournalNamingOtherFilesIsRefusedAndNothingItNamesIsTouched) {
  TempDir outside;
  const std::string here = dir_.path(), there = outside.path();
  const std::string around = here + "/" + fs::relative(there, here).string();  // there, by way of the drive
  for (const char* name : {"a", "b", "QVL.DAT", "QVL.DAT.abc123", "QVL.DAT.def456"})
    WriteFile(outside / name, std::string("the sysop's own ") + name + "\n");
  const std::string temp = here + "/QVL.DAT.abc123\t";
  struct {
    const char* name;
    std::string journal, why;
  } cases[] = {
      {"two outside files as a temporary and a second name", there + "/a\t" + here + "/QVL.CTL\t" + there + "/b\n",
       "line 1 names " + there + "/a, which is no temporary or second name of QVL.CTL beside it"},
      {"a pair of outside files", there + "/a\t" + there + "/b\t\n",
       "line 1 names " + there + "/b, which is neither QVL.CTL nor QVL.DAT of the drive (or names it twice)"},
      {"the drive's names in another directory",
       there + "/QVL.DAT.abc123\t" + there + "/QVL.DAT\t" + there + "/QVL.DAT.def456\n",
       "line 1 names " + there + "/QVL.DAT, which is neither QVL.CTL nor QVL.DAT of the drive (or names it twice)"},
      {"a temporary in another directory, by a dot-dot", temp + here + "/QVL.DAT\t" + around + "/QVL.DAT.def456\n",
       "line 1 names " + around + "/QVL.DAT.def456, which is no temporary or second name of QVL.DAT beside it"},
      {"a drive file as a temporary", here + "/QVL.LCK\t" + here + "/QVL.DAT\t\n",
       "line 1 names " + here + "/QVL.LCK, which is no temporary or second name of QVL.DAT beside it"},
      {"a file named twice", temp + here + "/QVL.DAT\t\n" + temp + here + "/QVL.DAT\t\n",
       "line 2 names " + here + "/QVL.DAT, which is neither QVL.CTL nor QVL.DAT of the drive (or names it twice)"},
      {"a second name without a temporary", "\t" + here + "/QVL.DAT\t" + here + "/QVL.DAT.def456\n",
       "line 1 names no temporary"},
      // Which, if followed, could only remove the file: no journal removes one.
      {"a drive file alone", "\t" + here + "/QVL.DAT\t\n", "line 1 names no temporary"},
      {"one file as the temporary and the second name", temp + here + "/QVL.DAT\t" + here + "/QVL.DAT.abc123\n",
       "line 1 names one file as the temporary and the second name"},
      {"a line of something else", "rm -rf /\n", "line 1 is not one replace of QVL.CTL or QVL.DAT"},
      {"a fourth field", temp + here + "/QVL.DAT\t\t" + there + "/a\n", "line 1 is not one replace of QVL.CTL or QVL.DAT"},
      {"a line cut short", temp + here + "/QVL.DAT\t", "its last line is cut short"},
      {"nothing", "", "it names no replace"},
  };
  const std::vector<std::vector<std::string>> edits = {
      {"set", "3", "cost=500"}, {"pledge", "2", "5"}, {"pledge", "2", "5", "--from", "Bob"}, {"pay", "3", "1"}};
  WriteFile(dir_ / "QVL.DAT.abc123", "a file the journal must not make QVL.DAT");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir_ / "QVL.JNL", c.journal);
    auto drive = FilesIn(here), elsewhere = FilesIn(there);
    for (const auto& edit : edits) {
      SCOPED_TRACE(edit[0]);
      RunResult result = RunQvltool(here, edit);
      EXPECT_EQ(result.exitCode, 1);
      EXPECT_EQ(result.err, "qvltool: " + RefusedJournal(c.why) + "\n");
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(FilesIn(here), drive);
      EXPECT_EQ(FilesIn(there), elsewhere);
    }
    RunResult check = RunQvltool(here, {"check"});
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_NE(check.out.find("error: " + RefusedJournal(c.why) + "\n"), std::string::npos) << check.out;
    // No edit gets far enough to remove a temporary while the journal stands.
    EXPECT_NE(check.out.find("warning: ./QVL.DAT.abc123 is a temporary left by an edit that was stopped, or a file "
                             "named like one: no edit removes it; remove it unless it is a file of yours\n"),
              std::string::npos)
        << check.out;
    RunResult run = RunProgram(QuovalenBinary(), here);
    EXPECT_EQ(run.exitCode, 5);
    EXPECT_EQ(run.out, "Runtime error 005 at 00E1:0041.\r\n");
    EXPECT_EQ(FilesIn(here), drive);
    EXPECT_EQ(FilesIn(there), elsewhere);
  }
  // Once the sysop has removed it, edits go on.
  fs::remove(dir_ / "QVL.JNL");
  RunResult pledge = RunQvltool(here, {"pledge", "2", "5"});
  EXPECT_EQ(pledge.exitCode, 0) << pledge.err;
  EXPECT_EQ(Amount(Doors(), 2, kPledged), 5);
}

// Where QVL.DAT is a symbolic link, no journal beside it is followed,
// whatever it names: here or where the link points, nothing is touched.
TEST_F(SafeEditTest, AJournalBesideALinkedDoorFileIsNeverFollowed) {
  fs::create_directory(dir_ / "shared");
  fs::rename(dir_ / "QVL.DAT", dir_ / "shared/QVL.DAT");
  fs::create_symlink("shared/QVL.DAT", dir_ / "QVL.DAT");
  const std::string here = dir_.path(), oldDoors = ReadFile(dir_ / "shared/QVL.DAT");
  const std::string newControl = ControlFile(".", "NEW.ANS", "NEW.ASC");
  const std::string newDoors = DoorFile({{"Board"}, {"New door", 0, 10, 0, 0}});
  WriteFile(dir_ / "QVL.CTL.back01", ReadFile(dir_ / "QVL.CTL"));
  WriteFile(dir_ / "QVL.CTL", newControl);  // the first rename went through
  WriteFile(dir_ / "QVL.DAT.temp02", newDoors);
  WriteFile(dir_ / "shared/QVL.DAT.temp02", newDoors);
  WriteFile(dir_ / "shared/QVL.DAT.back02", oldDoors);
  const std::string first = here + "/QVL.CTL.temp01\t" + here + "/QVL.CTL\t" + here + "/QVL.CTL.back01\n";
  const std::string journals[] = {
      first + here + "/QVL.DAT.temp02\t" + here + "/QVL.DAT\t\n",
      first + here + "/shared/QVL.DAT.temp02\t" + here + "/shared/QVL.DAT\t" + here + "/shared/QVL.DAT.back02\n",
  };
  for (const std::string& journal : journals) {
    WriteFile(dir_ / "QVL.JNL", journal);
    auto drive = FilesIn(here), shared = FilesIn(dir_ / "shared");
    RunResult refused = RunQvltool(here, {"pledge", "2", "4"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err,
              "qvltool: QVL.DAT is a symbolic link (to ./shared/QVL.DAT): an edit never reads or writes the drive's "
              "files through a link, since whoever may write the drive's directory could aim it at any file; put the "
              "file itself where the link is (a copy of what it points to), then edit again; nothing was changed; "
              "QVL.JNL is not followed while it is, and is left as it is; until then no edit goes ahead and quovalen "
              "does not run\n");
    EXPECT_EQ(FilesIn(here), drive);
    EXPECT_EQ(FilesIn(dir_ / "shared"), shared);
    EXPECT_TRUE(fs::is_symlink(dir_ / "QVL.DAT"));
  }
}

TEST_F(SafeEditTest, NoOutputOverTheDrive) {
  fs::create_directory(dir_ / "BULLETIN");
  WriteFile(dir_ / "BULLETIN/QVLCOL.ANS", "\x1b[1;34mA\r\n");
  WriteFile(dir_ / "QVLCOL.ANS", "\x1b[1;34mA\r\n");
  fs::create_symlink("QVLCOL.ANS", dir_ / "picture.png");
  std::string control = ReadFile(dir_ / "QVL.CTL"), doors = Doors();
  struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"dump", ".", "-o", "QVL.DAT"}, "qvltool: QVL.DAT is the drive's own QVL.DAT: write the output to a file of its own\n"},
      {{"dump", ".", "-o", "qvl.ctl"}, "qvltool: qvl.ctl is the drive's own QVL.CTL: write the output to a file of its own\n"},
      {{"dump", ".", "-o", "./QVL.LCK"}, "qvltool: ./QVL.LCK is the drive's own QVL.LCK: write the output to a file of its own\n"},
      {{"render", "BULLETIN/QVLCOL.ANS", "-o", "QVL.CTL"},
       "qvltool: QVL.CTL is the drive's own QVL.CTL: write the output to a file of its own\n"},
      // The bulletins, there or not yet, by the drive that is dumped or the
      // one of the current directory, in any case.
      {{"render", "BULLETIN/QVLCOL.ANS", "-o", "picture.png"},
       "qvltool: picture.png is the drive's own colour_file, a bulletin: write the output to a file of its own\n"},
      {{"dump", ".", "-o", "qvlcol.ans"},
       "qvltool: qvlcol.ans is the drive's own colour_file, a bulletin: write the output to a file of its own\n"},
      {{"dump", "..", "-o", "../" + dir_.path().substr(dir_.path().rfind('/') + 1) + "/QVLPLAIN.ASC"},
       "qvltool: ../" + dir_.path().substr(dir_.path().rfind('/') + 1) +
           "/QVLPLAIN.ASC is the drive's own plain_file, a bulletin: write the output to a file of its own\n"},
      {{"render", "BULLETIN/QVLCOL.ANS", "-o", "QVLPLAIN.ASC"},
       "qvltool: QVLPLAIN.ASC is the drive's own plain_file, a bulletin: write the output to a file of its own\n"},
      {{"render", "BULLETIN/QVLCOL.ANS", "-o", "BULLETIN/QVLCOL.ANS"},
       "qvltool: BULLETIN/QVLCOL.ANS is the bulletin to render: write the picture to a file of its own\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    RunResult result = RunQvltool(dir_.path(), c.args);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(ReadFile(dir_ / "QVL.CTL"), control);
    EXPECT_EQ(Doors(), doors);
    EXPECT_EQ(ReadFile(dir_ / "QVLCOL.ANS"), "\x1b[1;34mA\r\n");
    EXPECT_FALSE(FileExists(dir_ / "QVLPLAIN.ASC"));
  }
}

// A drive file that is a symbolic link is refused by every edit, the file it
// points to left as it is; so is one with a second name.
TEST_F(SafeEditTest, ALinkedOrDoublyNamedDoorFileIsRefused) {
  fs::create_directory(dir_ / "shared");
  fs::rename(dir_ / "QVL.DAT", dir_ / "shared/QVL.DAT");
  fs::create_symlink("shared/QVL.DAT", dir_ / "QVL.DAT");
  auto shared = FilesIn(dir_ / "shared");
  RunResult pledge = RunQvltool(dir_.path(), {"pledge", "2", "7"});
  EXPECT_EQ(pledge.exitCode, 1);
  EXPECT_EQ(pledge.err,
            "qvltool: QVL.DAT is a symbolic link (to ./shared/QVL.DAT): an edit never reads or writes the drive's "
            "files through a link, since whoever may write the drive's directory could aim it at any file; put the "
            "file itself where the link is (a copy of what it points to), then edit again; nothing was changed\n");
  EXPECT_TRUE(fs::is_symlink(dir_ / "QVL.DAT"));
  EXPECT_EQ(FilesIn(dir_ / "shared"), shared);

  fs::remove(dir_ / "QVL.DAT");
  fs::create_hard_link(dir_ / "shared/QVL.DAT", dir_ / "QVL.DAT");
  std::string before = Doors();
  RunResult refused = RunQvltool(dir_.path(), {"pledge", "2", "1"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err,
            "qvltool: QVL.DAT has 2 names (hard links): replacing it would leave the others with the old file; make it "
            "one file\n");
  EXPECT_EQ(Doors(), before);
}

// check warns of a bulletin that is a symbolic link, naming where it points,
// and of a bulletin directory that users other than its owner may write:
// what a nightly run as root would overwrite. The run goes through.
TEST_F(SafeEditTest, CheckSeesBulletinLinks) {
  const std::string dir = dir_.path(), motd = dir_ / "elsewhere/motd";
  const std::string followed =
      "; run as root it writes whatever file a link names, so make the bulletin a file of its own unless you made "
      "the link\n";
  const std::string anyFile = ", and a nightly run as root then overwrites the file it names, any file on the system";
  const std::string through = "quovalen would go through in .\n";
  auto bulletins = [&] { ASSERT_EQ(RunProgram(QuovalenBinary(), dir).exitCode, 0); };
  // A group of the owner's own lets nobody else write, where this machine has
  // one: nobody's, when its group lists no members.
  const passwd* nobody = getpwnam("nobody");
  const group* own = nobody != nullptr ? getgrgid(nobody->pw_gid) : nullptr;
  bool ownGroup = geteuid() == 0 && own != nullptr && own->gr_mem[0] == nullptr;
  struct {
    const char* name;
    std::function<void()> setUp;
    std::string out;
  } cases[] = {
      {"a link to a file elsewhere",
       [&] {
         fs::create_directory(dir_ / "elsewhere");
         WriteFile(motd, "keep");
         fs::create_symlink(motd, dir_ / "QVLCOL.ANS");
       },
       "warning: colour_file ./QVLCOL.ANS is a symbolic link to " + motd + ": quovalen follows it and overwrites " +
           motd + followed + through},
      {"a link that leads nowhere", [&] { fs::create_symlink("made.asc", dir_ / "QVLPLAIN.ASC"); },
       "warning: plain_file ./QVLPLAIN.ASC is a symbolic link to ./made.asc: quovalen follows it and creates "
       "./made.asc" + followed + through},
      {"a link to the null device", [&] { fs::create_symlink("/dev/null", dir_ / "QVLCOL.ANS"); }, through},
      {"every user may write", [&] { chmod(dir.c_str(), 0777); },
       "warning: bulletin_dir . can be written by every user: any of them can put a symbolic link in a bulletin's "
       "place" + anyFile + "; chmod o-w .\n" + through},
      {"sticky, the bulletins not there yet", [&] { chmod(dir.c_str(), 01777); },
       "warning: bulletin_dir . can be written by every user: any of them can put a symbolic link where a bulletin "
       "is not there yet" + anyFile + "; chmod o-w .\n" + through},
      {"sticky, the bulletins there",
       [&] {
         bulletins();
         chmod(dir.c_str(), 01777);
       },
       through},
      {"the group may write, and every user",
       [&] {
         if (geteuid() == 0) {
           ASSERT_EQ(chown(dir.c_str(), 0, 54321), 0);
         }
         chmod(dir.c_str(), 0777);
       },
       "warning: bulletin_dir . can be written by every user: any of them can put a symbolic link in a bulletin's "
       "place" + anyFile + "; chmod " + (geteuid() == 0 ? "go-w" : "o-w") + " .\n" + through},
      {"another group may write",
       [&] {
         if (geteuid() == 0) {
           ASSERT_EQ(chown(dir.c_str(), 0, 54321), 0);
         }
         chmod(dir.c_str(), 0770);
       },
       geteuid() == 0 ? "warning: bulletin_dir . can be written by the members of group 54321: any of them can put a "
                        "symbolic link in a bulletin's place" + anyFile + "; chmod g-w .\n" + through
                      : through},
      {"the owner's own group may write",
       [&] {
         if (ownGroup) {
           ASSERT_EQ(chown(dir.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
         }
         chmod(dir.c_str(), ownGroup ? 0770 : 0700);
       },
       through},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    chmod(dir.c_str(), 0700);
    ASSERT_EQ(chown(dir.c_str(), geteuid(), getegid()), 0);
    for (const char* name : {"QVLCOL.ANS", "QVLPLAIN.ASC", "made.asc", "elsewhere"}) fs::remove_all(dir_ / name);
    c.setUp();
    RunResult check = RunQvltool(dir, {"check"});
    EXPECT_EQ(check.exitCode, 0);
    EXPECT_EQ(check.out, c.out);
  }
  chmod(dir.c_str(), 0700);
  ASSERT_EQ(chown(dir.c_str(), geteuid(), getegid()), 0);

  // quovalen follows the link, which stays a link, and writes where it points.
  for (const char* name : {"QVLCOL.ANS", "QVLPLAIN.ASC", "made.asc"}) fs::remove_all(dir_ / name);
  fs::create_symlink("made.asc", dir_ / "QVLPLAIN.ASC");
  bulletins();
  EXPECT_TRUE(fs::is_symlink(dir_ / "QVLPLAIN.ASC"));
  EXPECT_NE(ReadFile(dir_ / "made.asc").find("Third"), std::string::npos);
}

// An 8 GB sparse QVL.DAT: no command reads more than quovalen's 50 records.
TEST_F(SafeEditTest, ReadsAreBounded) {
  if (std::getenv("ASAN_OPTIONS") != nullptr) GTEST_SKIP() << "AddressSanitizer needs more address space than the limit";
  if (TargetCommand(QvltoolBinary()).size() > 1) GTEST_SKIP() << "under an emulator the limit would measure the emulator";
  std::string doors = Doors();
  {
    FILE* f = std::fopen((dir_ / "QVL.DAT").c_str(), "r+");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(ftruncate(fileno(f), 8LL << 30), 0);
    std::fclose(f);
  }
  struct {
    std::vector<std::string> args;
    int code;
    std::string err;  // how standard error begins
  } cases[] = {
      {{"dump"}, 0, "qvltool: warning: QVL.DAT holds more than 50 records: quovalen reads only the first 50\n"},
      {{"check"}, 0, ""},
      {{"pledge", "2", "5"}, 1, "qvltool: QVL.DAT is 8589934592 bytes, more than the 50 records quovalen reads"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    RunOptions options;
    options.hostProgram = true;
    std::string command = "ulimit -v 262144; exec " + std::string(QvltoolBinary());
    for (const std::string& a : c.args) command += " " + a;
    options.args = {"-c", command};
    RunResult result = RunProgram("/bin/sh", dir_.path(), options);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitCode, c.code) << result.err;
    EXPECT_EQ(result.err.substr(0, c.err.size()), c.err);
  }
  EXPECT_EQ(fs::file_size(dir_ / "QVL.DAT"), 8ull << 30);
}

// The kernel's request to shut an ext4 file system down (its ext4.h), with
// the flag that drops the journal's uncommitted transactions: what a power
// cut leaves on the disk.
const unsigned long kExt4Shutdown = _IOR('X', 125, uint32_t);
constexpr uint32_t kNoLogFlush = 2;

// The program of this host at the first of `paths` that exists, or "".
std::string HostTool(std::initializer_list<const char*> paths) {
  for (const char* path : paths)
    if (access(path, X_OK) == 0) return path;
  return "";
}

// A small ext4 on a loop device, mounted on `base`/mnt for as long as the
// object lives, where this machine can make one: root, loop devices and
// mkfs.ext4. Unmounted and detached however the test ends.
class LoopExt4 {
 public:
  explicit LoopExt4(const std::string& base) : mount_(base + "/mnt") {
    losetup_ = HostTool({"/usr/sbin/losetup", "/sbin/losetup"});
    std::string mkfs = HostTool({"/usr/sbin/mkfs.ext4", "/sbin/mkfs.ext4"});
    if (geteuid() != 0) {
      whyNot_ = "not root: no loop device can be set up";
      return;
    }
    if (losetup_.empty() || mkfs.empty()) {
      whyNot_ = "losetup or mkfs.ext4 is not installed (util-linux, e2fsprogs)";
      return;
    }
    image_ = base + "/ext4.img";
    WriteFile(image_, "");
    fs::resize_file(image_, 8 << 20);
    RunResult made = Host(mkfs, {"-q", "-F", image_});
    if (made.exitCode != 0) {
      whyNot_ = "mkfs.ext4 failed: " + made.err;
      return;
    }
    whyNot_ = Attach();
    if (!whyNot_.empty()) {
      whyNot_ = "no loop device can be set up here: " + whyNot_;
      return;
    }
    fs::create_directory(mount_);
    whyNot_ = Mount();
    if (!whyNot_.empty()) whyNot_ = "the loop device cannot be mounted: " + whyNot_;
  }
  ~LoopExt4() {
    if (mounted_ && umount2(mount_.c_str(), 0) != 0) umount2(mount_.c_str(), MNT_DETACH);
    if (!device_.empty()) Host(losetup_, {"-d", device_});
  }
  LoopExt4(const LoopExt4&) = delete;
  LoopExt4& operator=(const LoopExt4&) = delete;

  const std::string& whyNot() const { return whyNot_; }
  const std::string& dir() const { return mount_; }

  // Unmounted cleanly and mounted again: everything so far is on the disk.
  std::string Remount() {
    if (umount2(mount_.c_str(), 0) != 0) return std::string("umount: ") + std::strerror(errno);
    mounted_ = false;
    return Mount();
  }

  // Shut down as a power cut would, then mounted again from the image on a
  // loop device of its own, the journal replayed. A new device, because a
  // mount namespace made meanwhile (another test's `unshare --mount`) holds
  // a copy of the mount, and with it the shut-down file system, which a
  // mount of the same device would be handed back.
  std::string PowerCut() {
    int fd = open(mount_.c_str(), O_RDONLY | O_DIRECTORY);
    uint32_t flags = kNoLogFlush;
    int shut = fd < 0 ? -1 : ioctl(fd, kExt4Shutdown, &flags);
    std::string error = shut != 0 ? std::string("shutdown: ") + std::strerror(errno) : "";
    if (fd >= 0) close(fd);
    if (!error.empty()) return error;
    if (umount2(mount_.c_str(), 0) != 0) return std::string("umount: ") + std::strerror(errno);
    mounted_ = false;
    Host(losetup_, {"-d", device_});
    device_.clear();
    error = Attach();
    return error.empty() ? Mount() : "losetup: " + error;
  }

 private:
  std::string Attach() {
    RunResult attached = Host(losetup_, {"--find", "--show", image_});
    if (attached.exitCode != 0 || attached.out.empty()) return attached.err;
    device_ = attached.out.substr(0, attached.out.find('\n'));
    return "";
  }
  std::string Mount() {
    if (mount(device_.c_str(), mount_.c_str(), "ext4", 0, "") != 0) return std::strerror(errno);
    mounted_ = true;
    return "";
  }
  static RunResult Host(const std::string& program, std::vector<std::string> args) {
    RunOptions options;
    options.args = std::move(args);
    options.hostProgram = true;
    return RunProgram(program, "/", options);
  }

  std::string mount_, image_, losetup_, device_, whyNot_;
  bool mounted_ = false;
};

// A finished edit survives a power cut: the file system shut down without
// its journal flushed right after the command returns, then mounted again,
// shows the new files, and no temporary or journal beside them.
TEST(PowerCutTest, AFinishedEditIsOnTheDisk) {
  // The test itself makes the shutdown call, which qemu-user does not pass on.
  if (TargetCommand(QvltoolBinary()).size() > 1) GTEST_SKIP() << "under an emulator, which has no file system shutdown";
  TempDir base;
  LoopExt4 disk(base.path());
  if (!disk.whyNot().empty()) GTEST_SKIP() << disk.whyNot();
  std::string drive = disk.dir() + "/drive", document = base / "drive.toml";
  fs::create_directory(drive);
  WriteFile(document, DriveDocument("QVLCOL.ANS", "Power cut", 0));
  ASSERT_EQ(RunQvltool(drive, {"build", document}).exitCode, 0);
  ASSERT_EQ(disk.Remount(), "");
  const std::vector<std::string> driveFiles = {"QVL.CTL", "QVL.DAT", "QVL.LCK"};

  for (int pledges = 1; pledges <= 5; ++pledges) {
    SCOPED_TRACE("pledge " + std::to_string(pledges));
    RunResult pledge = RunQvltool(drive, {"pledge", "1", "1"});
    ASSERT_EQ(pledge.exitCode, 0) << pledge.err;
    ASSERT_EQ(disk.PowerCut(), "");
    EXPECT_EQ(ReadFile(drive + "/QVL.DAT"), DoorFile({{"Power cut", 0, 0, static_cast<uint16_t>(pledges), 0}}));
    EXPECT_EQ(ListDirectory(drive), driveFiles);
  }
  for (int build = 1; build <= 3; ++build) {
    SCOPED_TRACE("build " + std::to_string(build));
    std::string colour = "BUILD" + std::to_string(build) + ".ANS", door = "Build " + std::to_string(build);
    WriteFile(document, DriveDocument(colour, door, 100 * build));
    RunResult rebuilt = RunQvltool(drive, {"build", "--force", document});
    ASSERT_EQ(rebuilt.exitCode, 0) << rebuilt.err;
    ASSERT_EQ(disk.PowerCut(), "");
    EXPECT_EQ(ReadFile(drive + "/QVL.CTL"), ControlFile(".", colour, "QVLPLAIN.ASC"));
    EXPECT_EQ(ReadFile(drive + "/QVL.DAT"), DoorFile({{door, 0, 0, static_cast<uint16_t>(100 * build), 0}}));
    EXPECT_EQ(ListDirectory(drive), driveFiles);
  }
}

// quovalen against a drive rebuilt over and over, between two drives that
// differ in both files: it reads one pair under the lock, so each bulletin
// it writes has the doors of the drive that names it, and it never takes a
// replaced file for one of its inputs.
TEST_F(SafeEditTest, QuovalenAgainstABuildLoop) {
  WriteFile(dir_ / "a.toml", DriveDocument("A.ANS", "Door A", 1));
  WriteFile(dir_ / "b.toml", DriveDocument("B.ANS", "Door B", 2));
  ASSERT_EQ(RunQvltool(dir_.path(), {"build", "--force", "a.toml"}).exitCode, 0);
  std::atomic<bool> stop = false;
  std::atomic<int> built = 0;
  std::thread builds([&] {
    for (int n = 0; !stop; ++n)
      built += RunQvltool(dir_.path(), {"build", "--force", n % 2 == 0 ? "b.toml" : "a.toml", "--wait", "60"}).exitCode == 0;
  });
  int stops = 0, mixed = 0;
  // 150 runs, and as many more as it takes to meet 20 finished builds.
  for (int run = 0; run < 150 || (built < 20 && run < 5000); ++run) {
    RunResult result = RunProgram(QuovalenBinary(), dir_.path());
    if (result.exitCode != 0) {
      ++stops;
      continue;
    }
    std::string drive = result.err.find("A.ANS") != std::string::npos ? "A" : "B";
    if (ReadFile(dir_ / (drive + ".ANS")).find("Door " + drive) == std::string::npos) ++mixed;
  }
  stop = true;
  builds.join();
  EXPECT_EQ(stops, 0);
  EXPECT_EQ(mixed, 0) << "bulletins made from one drive's QVL.CTL and the other's QVL.DAT";
  EXPECT_GE(built, 20) << "the builds alongside did not go through";
}

}  // namespace
