// Edits that never lose a pledge, on the real binaries with real files and
// processes: one writer at a time under the drive's lock, a finished edit
// surviving a power cut, both files or neither (a kill at any step, a
// journal that finishes the replace, a journal planted or of another user
// that steers nothing), links kept, bounded reads, no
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

#include "data/journal.h"
#include "drive/edit.h"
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
    // Five seconds, not four and not seven: the wait is the documented one.
    EXPECT_GE(took, 4.8);
    EXPECT_LT(took, 6.0);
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
  options.args = {"-f",
                  "-o",
                  log,
                  "-e",
                  "trace=rename,renameat,renameat2",
                  "-e",
                  "inject=rename,renameat,renameat2:" + inject,
                  QvltoolBinary()};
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

// What the messages of a drive with a journal say the next edit does.
std::string UntilTheNextEdit(const std::string& does) {
  return "the next edit (`qvltool pledge`, `set`, `build`, or a door's pledge) " + does +
         " before it changes anything, and until then quovalen does not run";
}

// A journal of the new QVL.CTL and QVL.DAT, written by hand from its layout:
// the magic, version 1, both files, their lengths, their bytes, CRC-32.
std::string HandJournal(const std::string& control, const std::string& doors) {
  auto le32 = [](uint32_t n) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xFF);
    return bytes;
  };
  std::string journal = std::string("QVLJNL\r\n") + std::string("\x01\x00\x03\x00", 4) +
                        le32(static_cast<uint32_t>(control.size())) + le32(static_cast<uint32_t>(doors.size())) +
                        control + doors;
  return journal + le32(Crc32(reinterpret_cast<const unsigned char*>(journal.data()), journal.size()));
}

// The replace of QVL.DAT fails on the host after QVL.CTL's went through (the
// third rename, or it and every one after): past the journal, the commit
// point, the build is made, says so first and ends with 4; the journal with
// the new pair stays, and nothing else (no second name, no temporary);
// quovalen does not run on the mixed pair, and the next edit finishes it.
TEST_F(SecondReplaceTest, AFailedSecondReplaceIsFinishedByTheNextEdit) {
  std::string whyNot = WhyStraceCannotTrace();
  if (!whyNot.empty()) GTEST_SKIP() << whyNot;
  const std::string made =
      "qvltool: the drive is written (QVL.CTL and QVL.DAT are replaced, or kept in QVL.JNL for "
      "the next edit to finish), but a step after it failed: QVL.DAT: cannot replace it: ";
  const std::string kept = "; QVL.CTL is the new one, QVL.DAT still the old: the replace is kept in QVL.JNL, and " +
                           UntilTheNextEdit("finishes it") + "; do not make it again\n";
  struct {
    const char* fault;
    bool control;  // a QVL.CTL before the build
    const char* call;
    std::string err;
  } cases[] = {
      {"error=EIO:when=3", true, "\"QVL.DAT\") = -1 EIO (Input/output error) (INJECTED)",
       made + "Input/output error" + kept},
      {"error=ENOSPC:when=3", true, "\"QVL.DAT\") = -1 ENOSPC (No space left on device) (INJECTED)",
       made + "No space left on device" + kept},
      {"error=EIO:when=3+", true, "\"QVL.DAT\") = -1 EIO (Input/output error) (INJECTED)",
       made + "Input/output error" + kept},
      {"error=EIO:when=3", false, "\"QVL.DAT\") = -1 EIO (Input/output error) (INJECTED)",
       made + "Input/output error" + kept},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + (c.control ? "" : ", no QVL.CTL before"));
    ASSERT_EQ(RunQvltool(dir_.path(), {"build", "--force", "old.toml"}).exitCode, 0);
    if (!c.control) fs::remove(dir_ / "QVL.CTL");
    TempDir logs;
    RunResult build =
        QvltoolWithRenamesFailing(dir_.path(), c.fault, logs / "renames.log", {"build", "--force", "new.toml"});
    EXPECT_EQ(ThirdRename(logs / "renames.log"), c.call);
    EXPECT_EQ(build.exitCode, 4);
    EXPECT_EQ(build.err, c.err);
    EXPECT_EQ(ReadFile(dir_ / "QVL.CTL"), ControlFile(".", "NEW.ANS", "QVLPLAIN.ASC"));
    EXPECT_EQ(Doors(), DoorFile({{"Old door", 0, 0, 1, 0}}));
    EXPECT_EQ(ReadFile(dir_ / "QVL.JNL"),
              HandJournal(ControlFile(".", "NEW.ANS", "QVLPLAIN.ASC"), DoorFile({{"New door", 0, 0, 2, 0}})));
    EXPECT_EQ(ListDirectory(dir_.path()),
              (std::vector<std::string>{"QVL.CTL", "QVL.DAT", "QVL.JNL", "QVL.LCK", "new.toml", "old.toml"}));

    RunResult check = RunQvltool(dir_.path(), {"check"});
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_NE(check.out.find("error: QVL.JNL holds a replace of QVL.CTL and QVL.DAT that an edit was stopped in: " +
                             UntilTheNextEdit("finishes it from the journal") +
                             " (it stops with error 5 rather than read a mixed pair)\n"),
              std::string::npos)
        << check.out;
    RunResult run = RunProgram(QuovalenBinary(), dir_.path());
    EXPECT_EQ(run.exitCode, 5);
    EXPECT_FALSE(fs::exists(dir_ / "NEW.ANS"));

    RunResult pledge = RunQvltool(dir_.path(), {"pledge", "1", "5"});
    ASSERT_EQ(pledge.exitCode, 0) << pledge.err;
    EXPECT_EQ(ReadFile(dir_ / "QVL.CTL"), ControlFile(".", "NEW.ANS", "QVLPLAIN.ASC"));
    EXPECT_EQ(Doors(), DoorFile({{"New door", 0, 0, 7, 0}}));
    EXPECT_EQ(ListDirectory(dir_.path()),
              (std::vector<std::string>{"QVL.CTL", "QVL.DAT", "QVL.LCK", "new.toml", "old.toml"}));
  }
}

// The first replace fails, before anything is replaced: the journal is taken
// back, and the drive is as it was and says so.
TEST_F(SecondReplaceTest, AFailedFirstReplaceLeavesTheOldPair) {
  std::string whyNot = WhyStraceCannotTrace();
  if (!whyNot.empty()) GTEST_SKIP() << whyNot;
  TempDir logs;
  RunResult build = QvltoolWithRenamesFailing(dir_.path(), "error=EIO:when=2", logs / "renames.log",
                                              {"build", "--force", "new.toml"});
  EXPECT_EQ(build.exitCode, 1);
  EXPECT_EQ(build.err, "qvltool: QVL.CTL: cannot replace it: Input/output error; the drive is unchanged\n");
  ExpectOldPair();
  EXPECT_EQ(ListDirectory(dir_.path()),
            (std::vector<std::string>{"QVL.CTL", "QVL.DAT", "QVL.LCK", "new.toml", "old.toml"}));
}

// QVL.DAT marked immutable (chattr +i), which lets no one rename over it:
// the build is refused before its journal is written, so the drive is left
// the old pair and no edit is blocked; once the mark is gone the build goes
// through.
TEST_F(SecondReplaceTest, AnImmutableDoorFileRefusesTheBuildBeforeAnythingIsWritten) {
  auto chattr = [&](const char* how) {
    RunOptions options;
    options.args = {how, dir_ / "QVL.DAT"};
    options.hostProgram = true;
    return RunProgram("/usr/bin/chattr", dir_.path(), options);
  };
  if (access("/usr/bin/chattr", X_OK) != 0) GTEST_SKIP() << "chattr is not installed (e2fsprogs)";
  RunResult marked = chattr("+i");
  if (marked.exitCode != 0)
    GTEST_SKIP() << "no immutable mark here (root, and a file system that has it): " << marked.err;
  // The mark goes however the test ends, so that the directory can be removed.
  struct Unmark {
    std::function<void()> unmark;
    ~Unmark() { unmark(); }
  } unmark{[&] { chattr("-i"); }};
  const std::string whole = fs::canonical(dir_.path()).string() + "/QVL.DAT";
  RunResult build = RunQvltool(dir_.path(), {"build", "--force", "new.toml"});
  EXPECT_EQ(build.exitCode, 1);
  EXPECT_EQ(build.err, "qvltool: " + whole +
                           " has the immutable attribute (`lsattr` shows an i), which lets no one, root neither, "
                           "replace, rename or rewrite it, whatever its mode: `chattr -i " +
                           whole + "` (as root) takes it off; the drive is unchanged\n");
  ExpectOldPair();
  EXPECT_EQ(ListDirectory(dir_.path()),
            (std::vector<std::string>{"QVL.CTL", "QVL.DAT", "QVL.LCK", "new.toml", "old.toml"}));
  chattr("-i");
  build = RunQvltool(dir_.path(), {"build", "--force", "new.toml"});
  ASSERT_EQ(build.exitCode, 0) << build.err;
  EXPECT_EQ(ReadFile(dir_ / "QVL.CTL"), ControlFile(".", "NEW.ANS", "QVLPLAIN.ASC"));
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
// made, then what failed, with an exit code of its own, and keeps the journal,
// which the next edit makes the pair from again.
TEST_F(SecondReplaceTest, ADirectoryNotFlushedAfterTheRenamesFailsTheBuild) {
  std::string whyNot = WhyStraceCannotTrace();
  if (!whyNot.empty()) GTEST_SKIP() << whyNot;
  TempDir logs;
  RunOptions options;
  // A build flushes its two temporaries, the journal's and the directory
  // after the journal's rename; the fifth flush is the directory's after the
  // renames of QVL.CTL and QVL.DAT.
  options.args = {"-f",
                  "-y",
                  "-o",
                  logs / "flushes.log",
                  "-e",
                  "trace=fsync",
                  "-e",
                  "inject=fsync:error=EIO:when=5",
                  QvltoolBinary(),
                  "build",
                  "--force",
                  "new.toml"};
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
            "qvltool: the drive is written (QVL.CTL and QVL.DAT are replaced, or kept in QVL.JNL for the next edit "
            "to finish), but a step after it failed: .: cannot flush the directory to the disk: Input/output error; "
            "the replace is kept in QVL.JNL until it is on the disk: " +
                UntilTheNextEdit("makes it again") + "; do not make it again\n");
  EXPECT_EQ(ReadFile(dir_ / "QVL.CTL"), ControlFile(".", "NEW.ANS", "QVLPLAIN.ASC"));
  EXPECT_EQ(Doors(), DoorFile({{"New door", 0, 0, 2, 0}}));
  EXPECT_EQ(ListDirectory(dir_.path()),
            (std::vector<std::string>{"QVL.CTL", "QVL.DAT", "QVL.JNL", "QVL.LCK", "new.toml", "old.toml"}));
  ASSERT_EQ(RunQvltool(dir_.path(), {"set", "1", "cost=9"}).exitCode, 0);
  EXPECT_EQ(Doors(), DoorFile({{"New door", 0, 9, 2, 0}}));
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
      // clang-format off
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
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.inject);
    TempDir logs;
    RunOptions options;
    std::string call = c.inject.substr(0, c.inject.find(':'));
    options.args = {"-f",           "-y", "-o", logs / "calls.log", "-e", "trace=" + call, "-e", "inject=" + c.inject,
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
  EXPECT_NE(check.out.find("error: QVL.JNL holds a replace of QVL.CTL and QVL.DAT that an edit was stopped in"),
            std::string::npos)
      << check.out;
  // The temporary of QVL.DAT that the kill left is named, and stops nothing.
  EXPECT_EQ(ListDirectory(dir_.path()).size(), 7u);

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
  std::vector<std::string> names = ListDirectory(dir_.path());
  ASSERT_EQ(names.size(), 6u);
  EXPECT_EQ(names[2].substr(0, 8), "QVL.DAT.");  // the killed build's temporary, for the sysop
  names.erase(names.begin() + 2);
  EXPECT_EQ(names, (std::vector<std::string>{"QVL.CTL", "QVL.DAT", "QVL.LCK", "new.toml", "old.toml"}));
}

// A build killed between its renames, then a repair whose renames fail: the
// repair keeps the journal, says so, and changes nothing (its own temporaries
// gone again); check and quovalen still see the journal, and the next edit
// that can rename finishes it.
TEST_F(SecondReplaceTest, ARepairWhoseRenamesFailKeepsAllItNeeds) {
  std::string whyNot = WhyStraceCannotTrace();
  if (!whyNot.empty()) GTEST_SKIP() << whyNot;
  TempDir logs;
  BuildWithThirdRenameFailing(dir_.path(), "error=EIO:signal=SIGKILL", logs / "killed.log");
  ASSERT_EQ(ThirdRename(logs / "killed.log"), "\"QVL.DAT\") = ?");
  auto left = FilesIn(dir_.path());
  // The pair, the lock, the journal, QVL.DAT's temporary and the two documents.
  ASSERT_EQ(left.size(), 7u);
  for (const char* when : {"1+", "1", "2"}) {
    SCOPED_TRACE(when);
    RunResult pledge = QvltoolWithRenamesFailing(dir_.path(), std::string("error=EIO:when=") + when,
                                                 logs / "repair.log", {"pledge", "1", "5"});
    EXPECT_EQ(pledge.exitCode, 1);
    EXPECT_EQ(pledge.err, std::string("qvltool: ") + (std::string(when) == "2" ? "QVL.DAT" : "QVL.CTL") +
                              ": cannot replace it: Input/output error; QVL.JNL holds a replace of QVL.CTL and "
                              "QVL.DAT that an edit was stopped in, and finishing it failed: the journal is kept, and "
                              "nothing was changed that it does not make again; " +
                              UntilTheNextEdit("tries again") + "\n");
    EXPECT_EQ(pledge.out, "");
    EXPECT_EQ(FilesIn(dir_.path()), left);
    RunResult check = RunQvltool(dir_.path(), {"check"});
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_NE(check.out.find("error: QVL.JNL holds a replace of QVL.CTL and QVL.DAT that an edit was stopped in"),
              std::string::npos);
    EXPECT_EQ(RunProgram(QuovalenBinary(), dir_.path()).exitCode, 5);
  }
  RunResult pledge = RunQvltool(dir_.path(), {"pledge", "1", "5"});
  ASSERT_EQ(pledge.exitCode, 0) << pledge.err;
  EXPECT_EQ(ReadFile(dir_ / "QVL.CTL"), ControlFile(".", "NEW.ANS", "QVLPLAIN.ASC"));
  EXPECT_EQ(Doors(), DoorFile({{"New door", 0, 0, 7, 0}}));
  EXPECT_EQ(ListDirectory(dir_.path()).size(), 6u);  // and the killed build's temporary
  EXPECT_FALSE(fs::exists(dir_ / "QVL.JNL"));
}

// What a killed edit may leave, checked before the next edit: the old pair,
// the new pair, or a journal (always whole: it is renamed into place only once
// flushed) that makes the new pair, beside temporaries that check names and
// that block nothing. Then the next edit goes ahead, and the pair it leaves
// is one drive's or the other's. Counts the drives the next edit refused and
// the mixed pairs.
struct KillCounts {
  int blocked = 0, mixed = 0, journals = 0, old = 0, made = 0;
};
void AfterAKill(const std::string& dir, const std::string& oldControl, const std::string& oldDoors,
                const std::string& newControl, const std::string& newDoors, KillCounts& counts) {
  const std::string control = fs::exists(dir + "/QVL.CTL") ? ReadFile(dir + "/QVL.CTL") : "";
  const std::string doors = ReadFile(dir + "/QVL.DAT");
  RunResult check = RunQvltool(dir, {"check"});
  if (fs::exists(dir + "/QVL.JNL")) {
    ++counts.journals;
    JournalContent content;
    EXPECT_EQ(DecodeJournal(ReadFile(dir + "/QVL.JNL"), content), JournalForm::Whole);
    EXPECT_EQ(content.control, newControl);
    EXPECT_EQ(content.doors, newDoors);
    EXPECT_NE(check.out.find("error: QVL.JNL holds a replace of QVL.CTL and QVL.DAT"), std::string::npos) << check.out;
  } else if (control == newControl && doors == newDoors) {
    ++counts.made;
  } else if (control == oldControl && doors == oldDoors) {
    ++counts.old;
  } else {
    ++counts.mixed;
    ADD_FAILURE() << "a mixed pair and no journal";
  }
  for (const std::string& name : ListDirectory(dir)) {
    if (name == "QVL.CTL" || name == "QVL.DAT" || name == "QVL.LCK" || name == "QVL.JNL" || name.ends_with(".toml"))
      continue;
    EXPECT_NE(check.out.find("warning: ./" + name + " is a temporary left by an edit that was stopped"),
              std::string::npos)
        << check.out;
  }
  RunResult next = RunQvltool(dir, {"pledge", "1", "1"});
  if (next.exitCode != 0) {
    ++counts.blocked;
    ADD_FAILURE() << "the next edit is refused: " << next.err;
    return;
  }
  std::string nowControl = fs::exists(dir + "/QVL.CTL") ? ReadFile(dir + "/QVL.CTL") : "";
  std::string nowDoors = ReadFile(dir + "/QVL.DAT");
  bool isNew = nowControl == newControl;
  std::string expected = isNew ? newDoors : oldDoors;
  expected[kPledged] = static_cast<char>(expected[kPledged] + 1);
  if (!(isNew || nowControl == oldControl) || nowDoors != expected) {
    ++counts.mixed;
    ADD_FAILURE() << "after the next edit, a mixed pair";
  }
  EXPECT_FALSE(fs::exists(dir + "/QVL.JNL"));
}

// The system calls of a run of qvltool with `args`, in order, as strace names
// them (the first is its execve).
std::vector<std::string> SystemCallsOf(const std::string& dir, const std::vector<std::string>& args,
                                       const std::string& log) {
  RunOptions options;
  options.args = {"-f", "-qq", "-o", log, QvltoolBinary()};
  options.args.insert(options.args.end(), args.begin(), args.end());
  options.hostProgram = true;
  options.env = {{"ASAN_OPTIONS", "detect_leaks=0"}};
  RunProgram("/usr/bin/strace", dir, options);
  std::vector<std::string> calls;
  std::istringstream lines(ReadFile(log));
  for (std::string line; std::getline(lines, line);) {
    size_t name = line.find_first_not_of(' ', line.find(' ')), open = line.find('(');
    if (name == std::string::npos || open == std::string::npos || open < name) continue;
    std::string call = line.substr(name, open - name);
    if (call.empty() || call[0] == '<' || call[0] == '-' || call[0] == '+') continue;
    calls.push_back(call);
  }
  return calls;
}

// A build killed at each of its system calls in turn (the call not made), on
// a drive with QVL.CTL and on one without: every kill leaves the old pair, the
// new pair, or a journal that makes the new pair; check names what is left,
// and the next edit goes ahead. No drive blocked, no mixed pair.
TEST_F(SecondReplaceTest, ABuildKilledAtEachSystemCallBlocksNothing) {
  std::string whyNot = WhyStraceCannotTrace();
  if (!whyNot.empty()) GTEST_SKIP() << whyNot;
  if (TargetCommand(QvltoolBinary()).size() > 1) GTEST_SKIP() << "strace would trace the emulator";
  const std::string here = dir_.path();
  const std::string oldDoors = Doors(), newDoors = DoorFile({{"New door", 0, 0, 2, 0}});
  const std::string oldControl = ReadFile(dir_ / "QVL.CTL"), newControl = ControlFile(".", "NEW.ANS", "QVLPLAIN.ASC");
  const std::vector<std::string> build = {"build", "--force", "new.toml"};
  TempDir logs;
  for (bool withControl : {true, false}) {
    SCOPED_TRACE(withControl ? "with QVL.CTL" : "without QVL.CTL");
    auto reset = [&] {
      for (const std::string& name : ListDirectory(here))
        if (!name.ends_with(".toml")) fs::remove_all(dir_ / name);
      if (withControl) WriteFile(dir_ / "QVL.CTL", oldControl);
      WriteFile(dir_ / "QVL.DAT", oldDoors);
      WriteFile(dir_ / "QVL.LCK", "");
    };
    reset();
    std::vector<std::string> calls = SystemCallsOf(here, build, logs / "calls.log");
    ASSERT_GT(calls.size(), 40u);
    ASSERT_EQ(calls[0], "execve");
    KillCounts counts;
    std::map<std::string, int> seen = {{"execve", 1}};
    for (size_t at = 1; at < calls.size(); ++at) {
      int nth = ++seen[calls[at]];
      if (calls[at] == "exit_group") continue;
      SCOPED_TRACE("killed at " + calls[at] + " #" + std::to_string(nth) + ", call " + std::to_string(at));
      reset();
      RunOptions options;
      options.args = {"-f",           "-qq", "-o",
                      "/dev/null",    "-e",  "inject=" + calls[at] + ":signal=SIGKILL:when=" + std::to_string(nth),
                      QvltoolBinary()};
      options.args.insert(options.args.end(), build.begin(), build.end());
      options.hostProgram = true;
      options.env = {{"ASAN_OPTIONS", "detect_leaks=0"}};
      RunProgram("/usr/bin/strace", here, options);
      AfterAKill(here, withControl ? oldControl : "", oldDoors, newControl, newDoors, counts);
    }
    EXPECT_EQ(counts.blocked, 0);
    EXPECT_EQ(counts.mixed, 0);
    // The kills met every state: before the journal, with it, and after.
    EXPECT_GT(counts.old, 0);
    EXPECT_GT(counts.journals, 0);
    EXPECT_GT(counts.made, 0);
  }
}

// Builds and pledges killed at random moments, each followed by the next
// edit: no drive blocked, no mixed pair, every pledge made once or not at all.
TEST_F(SecondReplaceTest, EditsKilledAtRandomBlockNothing) {
  const std::string here = dir_.path();
  const std::string oldDoors = Doors(), newDoors = DoorFile({{"New door", 0, 0, 2, 0}});
  const std::string oldControl = ReadFile(dir_ / "QVL.CTL"), newControl = ControlFile(".", "NEW.ANS", "QVLPLAIN.ASC");
  unsigned seed = 20270102;
  KillCounts counts;
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    bool pledge = round % 2 == 1;
    for (const std::string& name : ListDirectory(here))
      if (!name.ends_with(".toml")) fs::remove_all(dir_ / name);
    WriteFile(dir_ / "QVL.CTL", oldControl);
    WriteFile(dir_ / "QVL.DAT", oldDoors);
    WriteFile(dir_ / "QVL.LCK", "");
    seed = seed * 1103515245u + 12345u;
    int delay = static_cast<int>((seed >> 8) % 4000);  // microseconds
    RunOptions options;
    options.args = pledge ? std::vector<std::string>{"pledge", "1", "3"}
                          : std::vector<std::string>{"build", "--force", "new.toml"};
    options.whileRunning = [delay](int pid) {
      std::this_thread::sleep_for(std::chrono::microseconds(delay));
      kill(pid, SIGKILL);
    };
    RunProgram(QvltoolBinary(), here, options);
    if (!pledge) {
      AfterAKill(here, oldControl, oldDoors, newControl, newDoors, counts);
      continue;
    }
    // A pledge: QVL.DAT old or pledged, never anything else; the next edit goes ahead.
    std::string doors = Doors(), pledged = oldDoors;
    pledged[kPledged] = static_cast<char>(pledged[kPledged] + 3);
    EXPECT_TRUE(doors == oldDoors || doors == pledged);
    RunResult next = RunQvltool(here, {"pledge", "1", "1"});
    EXPECT_EQ(next.exitCode, 0) << next.err;
    counts.blocked += next.exitCode != 0;
    EXPECT_EQ(ReadFile(dir_ / "QVL.CTL"), oldControl);
  }
  EXPECT_EQ(counts.blocked, 0);
  EXPECT_EQ(counts.mixed, 0);
}

// A sysop's own copies, named as an edit's temporaries are, are kept by every
// edit: by its name alone nothing tells such a file from a killed edit's.
TEST_F(SafeEditTest, ASysopsFilesNamedLikeTemporariesAreKept) {
  const std::string control = ReadFile(dir_ / "QVL.CTL"), doors = Doors();
  WriteFile(dir_ / "QVL.DAT.backup", doors);
  WriteFile(dir_ / "QVL.CTL.241225", control);
  ASSERT_EQ(RunQvltool(dir_.path(), {"dump", "-o", "drive.toml"}).exitCode, 0);
  for (const std::vector<std::string>& edit : {std::vector<std::string>{"pledge", "2", "5"},
                                               {"pledge", "2", "1", "--from", "Bob"},
                                               {"set", "3", "cost=9"},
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

// A kill between the two renames of a build, the journal written by hand: the
// new QVL.CTL in place, the old QVL.DAT, QVL.DAT's temporary still there.
// check reports it; the next edit finishes it from the journal alone, and the
// temporary, which by its name may be a file of the sysop's, is left.
TEST_F(SafeEditTest, AReplaceLeftHalfDoneIsFinishedByTheNextEdit) {
  std::string newControl = ControlFile(".", "NEW.ANS", "NEW.ASC");
  std::string newDoors = DoorFile({{"Board"}, {"New door", 0, 10, 0, 0}});
  WriteFile(dir_ / "QVL.CTL", newControl);       // the first rename went through
  WriteFile(dir_ / "QVL.DAT.temp02", newDoors);  // the second is still to come
  WriteFile(dir_ / "QVL.JNL", HandJournal(newControl, newDoors));
  WriteFile(dir_ / "QVL.CTL.zz9xq1", "a temporary of a killed edit");
  RunResult check = RunQvltool(dir_.path(), {"check"});
  EXPECT_EQ(check.exitCode, 1);
  EXPECT_NE(check.out.find("error: QVL.JNL holds a replace of QVL.CTL and QVL.DAT that an edit was stopped in: " +
                           UntilTheNextEdit("finishes it from the journal") +
                           " (it stops with error 5 rather than read a mixed pair)\n"),
            std::string::npos)
      << check.out;
  for (const char* temp : {"QVL.CTL.zz9xq1", "QVL.DAT.temp02"})
    EXPECT_NE(check.out.find("warning: ./" + std::string(temp) +
                             " is a temporary left by an edit that was stopped, "
                             "or a file named like one: no edit removes it; remove it unless it is a file of yours\n"),
              std::string::npos)
        << check.out;

  RunResult pledge = RunQvltool(dir_.path(), {"pledge", "2", "4"});
  ASSERT_EQ(pledge.exitCode, 0) << pledge.err;
  EXPECT_EQ(pledge.err, "");
  EXPECT_EQ(ReadFile(dir_ / "QVL.CTL"), newControl);
  std::string expected = newDoors;
  expected[438 + kPledged] = 4;
  EXPECT_EQ(Doors(), expected);
  EXPECT_EQ(ListDirectory(dir_.path()),
            (std::vector<std::string>{"QVL.CTL", "QVL.CTL.zz9xq1", "QVL.DAT", "QVL.DAT.temp02", "QVL.LCK"}));
  EXPECT_EQ(ReadFile(dir_ / "QVL.CTL.zz9xq1"), "a temporary of a killed edit");
  EXPECT_EQ(ReadFile(dir_ / "QVL.DAT.temp02"), newDoors);
}

// The one file a journal set aside is in the drive (QVL.BAD.xxxxxx), and what it holds.
std::string SetAsideIn(const std::string& dir, std::string* holds = nullptr) {
  std::string found;
  for (const std::string& name : ListDirectory(dir))
    if (name.size() == 14 && name.rfind("QVL.BAD.", 0) == 0) {
      EXPECT_TRUE(found.empty()) << "two journals set aside";
      found = name;
    }
  if (holds != nullptr && !found.empty()) *holds = ReadFile(dir + "/" + found);
  return found;
}

// A journal planted in the drive's directory, or one that was never finished:
// whatever it names, no edit acts on a name read from it. One that does not
// decode (an older qvltool's journal of paths naming the sysop's
// QVL.DAT.backup as the temporary or as a second name, files outside the
// drive, a line of something else, a journal whose checksum fails) is set
// aside, the sysop told in the words check used, and the edit goes on; every
// file in the drive and outside it is as it was, byte for byte, but the set
// aside journal and what the edit itself changes.
TEST_F(SafeEditTest, AJournalThatDoesNotDecodeIsSetAsideAndSteersNothing) {
  TempDir outside;
  const std::string here = dir_.path(), there = outside.path();
  for (const char* name : {"a", "b", "QVL.DAT", "QVL.DAT.abc123", "QVL.DAT.def456", "unit.socket"})
    WriteFile(outside / name, std::string("the sysop's own ") + name + "\n");
  WriteFile(dir_ / "QVL.DAT.backup", "the sysop's copy of QVL.DAT");
  std::string checksumFails =
      HandJournal(ControlFile(".", "EVIL.ANS", "EVIL.ASC"), DoorFile({{"Planted", 3, 0, 0, 0}}));
  checksumFails[30] ^= 1;
  const struct {
    const char* name;
    std::string journal, why;
  } cases[] = {
      // clang-format off
      {"the sysop's copy as the temporary", here + "/QVL.DAT.backup\t" + here + "/QVL.DAT\t\n",
       "it is not a journal of this qvltool's format (an older qvltool's, or another file)"},
      {"the sysop's copy as a second name",
       here + "/QVL.DAT.abc123\t" + here + "/QVL.DAT\t" + here + "/QVL.DAT.backup\n",
       "it is not a journal of this qvltool's format (an older qvltool's, or another file)"},
      {"files outside the drive", there + "/a\t" + there + "/QVL.DAT\t" + there + "/unit.socket\n",
       "it is not a journal of this qvltool's format (an older qvltool's, or another file)"},
      {"a line of something else", "rm -rf /\n",
       "it is not a journal of this qvltool's format (an older qvltool's, or another file)"},
      {"nothing", "", "it is cut short"},
      {"a checksum that fails", checksumFails, "its checksum does not match"},
      {"a journal cut short", checksumFails.substr(0, 300), "its size is not the one its header gives (cut short, or more after it)"},
      // clang-format on
  };
  ASSERT_EQ(RunQvltool(here, {"dump", "-o", "drive.toml"}).exitCode, 0);
  const std::string dumped = Doors();
  const std::vector<std::vector<std::string>> edits = {{"set", "3", "cost=500"},
                                                       {"pledge", "2", "5"},
                                                       {"pledge", "2", "5", "--from", "Bob"},
                                                       {"pay", "3", "1"},
                                                       {"build", "--force", "drive.toml"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string words = "QVL.JNL was never finished (" + c.why + "), so nothing was replaced by it";
    if (c.why.find("format") != std::string::npos)
      words +=
          " (if an older qvltool was stopped while it replaced both files, see that QVL.CTL and QVL.DAT go "
          "together: `qvltool dump`, then `qvltool build --force`)";
    WriteFile(dir_ / "QVL.JNL", c.journal);
    RunResult check = RunQvltool(here, {"check"});
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_NE(check.out.find("error: " + words + ": " + UntilTheNextEdit("sets it aside as QVL.BAD.xxxxxx") + "\n"),
              std::string::npos)
        << check.out;
    RunResult run = RunProgram(QuovalenBinary(), here);
    EXPECT_EQ(run.exitCode, 5);
    EXPECT_EQ(run.out, "Runtime error 005 at 00E1:0041.\r\n");
    for (const auto& edit : edits) {
      SCOPED_TRACE(edit[0]);
      WriteFile(dir_ / "QVL.JNL", c.journal);
      const std::string control = ReadFile(dir_ / "QVL.CTL"), doors = Doors();
      auto elsewhere = FilesIn(there);
      RunResult result = RunQvltool(here, edit);
      EXPECT_EQ(result.exitCode, 0) << result.err;
      std::string held;
      std::string aside = SetAsideIn(here, &held);
      ASSERT_FALSE(aside.empty());
      EXPECT_EQ(held, c.journal);
      EXPECT_EQ(result.err, "qvltool: warning: " + words + ": it is set aside as ./" + aside +
                                ", which no edit reads; remove it once you have looked at it\n");
      EXPECT_EQ(FilesIn(there), elsewhere);
      EXPECT_EQ(ReadFile(dir_ / "QVL.DAT.backup"), "the sysop's copy of QVL.DAT");
      EXPECT_EQ(ReadFile(dir_ / "QVL.CTL"), control);
      // QVL.DAT has the edit's change and no other: the build's is the drive dumped.
      std::string now = Doors();
      ASSERT_EQ(now.size(), doors.size());
      size_t changed = 0;
      for (size_t i = 0; i < now.size(); ++i) changed += now[i] != doors[i];
      if (edit[0] == "build") {
        EXPECT_EQ(now, dumped);
      } else {
        EXPECT_LE(changed, 2u);
      }
      fs::remove(dir_ / aside);
    }
    EXPECT_EQ(RunProgram(QuovalenBinary(), here).exitCode, 0);
  }
}

// A journal whose owner could not have made the replace, or that someone may
// write who may not write QVL.CTL and QVL.DAT, is refused: no edit follows it
// and nothing is touched; check says so in the same words, and quovalen does
// not run. As root, with the files given to another user and group, in a
// sticky directory every user may write.
TEST_F(SafeEditTest, AJournalOfAnotherUserIsRefusedAndNothingIsTouched) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give files to another user";
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "no user nobody";
  const std::string here = dir_.path();
  const std::string planted =
      HandJournal(ControlFile("/etc", "EVIL.ANS", "EVIL.ASC"), DoorFile({{"Planted", 3, 0, 0, 0}}));
  const std::string nobodyName = nobody->pw_name;
  struct {
    const char* name;
    uid_t owner;
    gid_t group;
    mode_t mode;
    std::string why;
  } cases[] = {
      {"another user's", nobody->pw_uid, nobody->pw_gid, 0644,
       "it belongs to " + nobodyName + ", who may not write QVL.CTL (owner root, group root)"},
      {"root's, that every user may write", 0, 0, 0666, "every user may write it, and not QVL.CTL"},
      {"root's, that another group may write", 0, nobody->pw_gid, 0664,
       "the members of group " + std::string(getgrgid(nobody->pw_gid)->gr_name) + " may write it, and not QVL.CTL"},
  };
  // A directory every user may make names in, each removing only their own.
  ASSERT_EQ(chmod(here.c_str(), 01777), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir_ / "QVL.JNL", planted);
    ASSERT_EQ(chown((dir_ / "QVL.JNL").c_str(), c.owner, c.group), 0);
    ASSERT_EQ(chmod((dir_ / "QVL.JNL").c_str(), c.mode), 0);
    const std::string refused =
        "QVL.JNL is refused: " + c.why +
        "; no edit follows it, and nothing is touched: if it is not a journal of yours, remove "
        "it (`qvltool check` and `qvltool dump` show the drive as it is); until then no edit goes "
        "ahead and quovalen does not run";
    auto drive = FilesIn(here);
    for (const std::vector<std::string>& edit :
         {std::vector<std::string>{"pledge", "2", "5"}, {"set", "3", "cost=9"}, {"init", "--force"}}) {
      SCOPED_TRACE(edit[0]);
      RunResult result = RunQvltool(here, edit);
      EXPECT_EQ(result.exitCode, 1);
      EXPECT_EQ(result.err, "qvltool: " + refused + "\n");
      EXPECT_EQ(FilesIn(here), drive);
    }
    RunResult check = RunQvltool(here, {"check"});
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_NE(check.out.find("error: " + refused + "\n"), std::string::npos) << check.out;
    EXPECT_EQ(RunProgram(QuovalenBinary(), here).exitCode, 5);
    EXPECT_EQ(FilesIn(here), drive);
  }
  // Root's own, that only root may write, is followed.
  ASSERT_EQ(chown((dir_ / "QVL.JNL").c_str(), 0, 0), 0);
  ASSERT_EQ(chmod((dir_ / "QVL.JNL").c_str(), 0644), 0);
  RunResult pledge = RunQvltool(here, {"pledge", "1", "5"});
  ASSERT_EQ(pledge.exitCode, 0) << pledge.err;
  EXPECT_EQ(ReadFile(dir_ / "QVL.CTL"), ControlFile("/etc", "EVIL.ANS", "EVIL.ASC"));
  EXPECT_EQ(Doors(), DoorFile({{"Planted", 3, 0, 5, 0}}));
  // A drive shared by a group: the files group-writable, the journal a
  // member's and group-writable too. That member could have made the replace,
  // and every member who may write the journal may write both files: it is
  // followed.
  const std::string shared = HandJournal(ControlFile(".", "GROUP.ANS", "GROUP.ASC"), DoorFile({{"Group", 0, 0, 1, 0}}));
  WriteFile(dir_ / "QVL.JNL", shared);
  for (const char* name : {"QVL.CTL", "QVL.DAT"}) {
    ASSERT_EQ(chown((dir_ / name).c_str(), 0, nobody->pw_gid), 0);
    ASSERT_EQ(chmod((dir_ / name).c_str(), 0664), 0);
  }
  ASSERT_EQ(chown((dir_ / "QVL.JNL").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  ASSERT_EQ(chmod((dir_ / "QVL.JNL").c_str(), 0664), 0);
  EXPECT_EQ(RunQvltool(here, {"check"}).out.find("is refused"), std::string::npos);
  pledge = RunQvltool(here, {"pledge", "1", "2"});
  ASSERT_EQ(pledge.exitCode, 0) << pledge.err;
  EXPECT_EQ(ReadFile(dir_ / "QVL.CTL"), ControlFile(".", "GROUP.ANS", "GROUP.ASC"));
  EXPECT_EQ(Doors(), DoorFile({{"Group", 0, 0, 3, 0}}));
  EXPECT_FALSE(fs::exists(dir_ / "QVL.JNL"));
}

// Beside a QVL.DAT that is a symbolic link, a journal makes no edit touch
// anything outside the drive: a whole one is refused by the repair (the
// replace of both is of the drive's own names, never where a link points),
// one of the older format naming files beside the link's target is set aside;
// and a replace of both files (build, init) through the link is refused. The
// link's target and every file beside it stay as they were, byte for byte.
TEST_F(SafeEditTest, AJournalBesideALinkedDoorFileTouchesNothingOutsideTheDrive) {
  TempDir victim;
  const std::string here = dir_.path(), there = victim.path();
  fs::rename(dir_ / "QVL.DAT", victim / "QVL.DAT");
  fs::create_symlink(victim / "QVL.DAT", dir_ / "QVL.DAT");
  WriteFile(victim / "unit.socket", "a file of the victim's\n");
  WriteFile(victim / "QVL.DAT.abc123", "another file of the victim's\n");
  ASSERT_EQ(RunQvltool(here, {"dump", "-o", "drive.toml"}).exitCode, 0);
  const std::string whole = HandJournal(ControlFile(".", "NEW.ANS", "NEW.ASC"), DoorFile({{"Planted", 3, 0, 0, 0}}));
  const std::string link = "QVL.DAT is a symbolic link (to " + (victim / "QVL.DAT") +
                           "): an edit never reads or writes the drive's files through a link, since whoever may "
                           "write the drive's directory could aim it at any file; put the file itself where the link "
                           "is (a copy of what it points to), then edit again; nothing was changed";
  const std::string notFollowed =
      "; QVL.JNL is not followed while it is, and is left as it is; until then no edit "
      "goes ahead and quovalen does not run";
  auto elsewhere = FilesIn(there);
  for (const std::vector<std::string>& edit : {std::vector<std::string>{"pledge", "2", "5"}, {"init", "--force"}}) {
    SCOPED_TRACE(edit[0]);
    WriteFile(dir_ / "QVL.JNL", whole);
    auto drive = FilesIn(here);
    RunResult refused = RunQvltool(here, edit);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "qvltool: " + link + notFollowed + "\n");
    EXPECT_EQ(FilesIn(here), drive);
    EXPECT_EQ(FilesIn(there), elsewhere);
    EXPECT_TRUE(fs::is_symlink(dir_ / "QVL.DAT"));
  }
  fs::remove(dir_ / "QVL.JNL");
  for (const std::vector<std::string>& edit :
       {std::vector<std::string>{"init", "--force"}, {"build", "--force", "drive.toml"}}) {
    SCOPED_TRACE(edit[0]);
    auto drive = FilesIn(here);
    RunResult refused = RunQvltool(here, edit);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "qvltool: " + link + "\n");
    EXPECT_EQ(FilesIn(here), drive);
    EXPECT_EQ(FilesIn(there), elsewhere);
  }
  // A journal of the older format naming the victim's files: neither
  // followed nor set aside while QVL.DAT is a link, and nothing beside it
  // touched.
  WriteFile(dir_ / "QVL.JNL", there + "/unit.socket\t" + there + "/QVL.DAT\t" + there + "/QVL.DAT.abc123\n");
  auto drive = FilesIn(here);
  RunResult pledge = RunQvltool(here, {"pledge", "2", "5"});
  EXPECT_EQ(pledge.exitCode, 1);
  EXPECT_EQ(pledge.err, "qvltool: " + link + notFollowed + "\n");
  EXPECT_EQ(FilesIn(here), drive);
  EXPECT_EQ(FilesIn(there), elsewhere);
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
      // clang-format off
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
      // clang-format on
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
TEST_F(SafeEditTest, ALinkedDoorFileIsRefusedAndADoublyNamedOneReplaced) {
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

  // A second name (an older qvltool's, kept while it replaced both files):
  // check names it, and an edit replaces QVL.DAT by a new file of one name,
  // the other keeping the old one.
  fs::remove(dir_ / "QVL.DAT");
  fs::create_hard_link(dir_ / "shared/QVL.DAT", dir_ / "QVL.DAT");
  std::string before = Doors();
  RunResult check = RunQvltool(dir_.path(), {"check"});
  EXPECT_NE(
      check.out.find("warning: QVL.DAT has 2 names (hard links): an edit replaces it with a new file, and the "
                     "other names keep the old one (an older qvltool stopped while it replaced both files left such "
                     "a name, QVL.DAT and six letters or digits, beside it)\n"),
      std::string::npos)
      << check.out;
  RunResult pledge2 = RunQvltool(dir_.path(), {"pledge", "2", "1"});
  EXPECT_EQ(pledge2.exitCode, 0) << pledge2.err;
  EXPECT_EQ(Amount(Doors(), 2, kPledged), 1);
  EXPECT_EQ(ReadFile(dir_ / "shared/QVL.DAT"), before);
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
  // Run as root, check names who else may write the drive's directory, and
  // what a lock file root made keeps them from.
  auto others = [](const std::string& who) {
    return geteuid() != 0 ? std::string()
                          : "warning: . can be written by " + who +
                                ", besides root: they can put names of their own there (a symbolic link, a journal, a "
                                "file named like a temporary); root's edits act on no name they plant (they follow no "
                                "link to QVL.CTL, QVL.DAT or the ledger, and take no name from the journal)\n";
  };
  auto rootsLock = [](const std::string& who, const std::string& fix) {
    return "warning: QVL.LCK belongs to root (group root, mode 0644): " + who +
           " cannot take the drive's lock in it, so every edit of theirs and the door's pledges fail; " + fix +
           " in the drive's directory\n";
  };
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
      // clang-format off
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
       "place" + anyFile + "; chmod o-w .\n" + others("every user") + through},
      {"sticky, the bulletins not there yet", [&] { chmod(dir.c_str(), 01777); },
       "warning: bulletin_dir . can be written by every user: any of them can put a symbolic link where a bulletin "
       "is not there yet" + anyFile + "; chmod o-w .\n" + others("every user") + through},
      {"sticky, the bulletins there",
       [&] {
         bulletins();
         chmod(dir.c_str(), 01777);
       },
       others("every user") + through},
      {"the group may write, and every user",
       [&] {
         if (geteuid() == 0) {
           ASSERT_EQ(chown(dir.c_str(), 0, 54321), 0);
         }
         chmod(dir.c_str(), 0777);
       },
       "warning: bulletin_dir . can be written by every user: any of them can put a symbolic link in a bulletin's "
       "place" + anyFile + "; chmod " + (geteuid() == 0 ? "go-w" : "o-w") + " .\n" +
           (geteuid() == 0 ? rootsLock("the members of group 54321", "`chgrp 54321 QVL.LCK && chmod g+w QVL.LCK`")
                           : "") +
           others("the members of group 54321 and every user") + through},
      {"another group may write",
       [&] {
         if (geteuid() == 0) {
           ASSERT_EQ(chown(dir.c_str(), 0, 54321), 0);
         }
         chmod(dir.c_str(), 0770);
       },
       geteuid() == 0 ? "warning: bulletin_dir . can be written by the members of group 54321: any of them can put a "
                        "symbolic link in a bulletin's place" + anyFile + "; chmod g-w .\n" +
                            rootsLock("the members of group 54321", "`chgrp 54321 QVL.LCK && chmod g+w QVL.LCK`") +
                            others("the members of group 54321") + through
                      : through},
      {"the owner's own group may write",
       [&] {
         if (ownGroup) {
           ASSERT_EQ(chown(dir.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
         }
         chmod(dir.c_str(), ownGroup ? 0770 : 0700);
       },
       // nobody's directory, root's lock file in it: nobody cannot edit.
       (ownGroup ? rootsLock("nobody, who owns the drive's directory,", "`chown nobody QVL.LCK` (as root)") +
                       others("nobody (its owner)")
                 : "") +
           through},
      // clang-format on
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
  if (std::getenv("ASAN_OPTIONS") != nullptr)
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit";
  if (TargetCommand(QvltoolBinary()).size() > 1)
    GTEST_SKIP() << "under an emulator the limit would measure the emulator";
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
  // A build killed inside its replace, then a power cut: the journal's
  // rename, QVL.CTL's, QVL.DAT's, the directory's flush after them, the
  // journal's removal. What the disk then holds is the old pair, the new one,
  // or a journal that makes the new one, and the next edit goes ahead.
  if (!WhyStraceCannotTrace().empty()) return;
  const std::string oldControl = ReadFile(drive + "/QVL.CTL"), oldDoors = ReadFile(drive + "/QVL.DAT");
  WriteFile(document, DriveDocument("CUT.ANS", "Cut", 7));
  const std::string newControl = ControlFile(".", "CUT.ANS", "QVLPLAIN.ASC"),
                    newDoors = DoorFile({{"Cut", 0, 0, 7, 0}});
  KillCounts counts;
  for (const char* at : {"rename:when=1", "rename:when=2", "rename:when=3", "fsync:when=5", "unlink:when=1"}) {
    SCOPED_TRACE(std::string("killed at ") + at);
    WriteFile(drive + "/QVL.CTL", oldControl);
    WriteFile(drive + "/QVL.DAT", oldDoors);
    ASSERT_EQ(disk.Remount(), "");
    std::string call = at;
    RunOptions options;
    options.args = {"-f",
                    "-qq",
                    "-o",
                    "/dev/null",
                    "-e",
                    "inject=" + call.substr(0, call.find(':')) + ":signal=SIGKILL:" + call.substr(call.find(':') + 1),
                    QvltoolBinary(),
                    "build",
                    "--force",
                    document};
    options.hostProgram = true;
    options.env = {{"ASAN_OPTIONS", "detect_leaks=0"}};
    RunProgram("/usr/bin/strace", drive, options);
    ASSERT_EQ(disk.PowerCut(), "");
    AfterAKill(drive, oldControl, oldDoors, newControl, newDoors, counts);
    for (const std::string& name : ListDirectory(drive))
      if (name != "QVL.CTL" && name != "QVL.DAT" && name != "QVL.LCK") fs::remove(drive + "/" + name);
  }
  EXPECT_EQ(counts.blocked, 0);
  EXPECT_EQ(counts.mixed, 0);
  EXPECT_GT(counts.journals, 0);
}

// The ledger's lines after its header, each without its time.
std::vector<std::string> LinesAfterTheTime(const std::string& ledger) {
  std::vector<std::string> lines;
  size_t at = ledger.find("\r\n");
  while (at != std::string::npos && at + 2 < ledger.size()) {
    size_t end = ledger.find("\r\n", at + 2);
    std::string line = ledger.substr(at + 2, end == std::string::npos ? std::string::npos : end - at - 2);
    lines.push_back(line.size() > 21 ? line.substr(21) : line);
    at = end;
  }
  return lines;
}

// A pledge with its ledger line is on the disk after its three flushes; the
// mark `applied`, not flushed, may be lost to the cut, and the next edit
// settles the line from QVL.DAT. An edit that changes the amount without a
// line of its own flushes the mark first, so that no cut leaves the line
// pending against an amount it no longer leads to (it would be marked
// dropped).
TEST(PowerCutTest, APledgesLedgerLineIsSettledAsAppliedWhateverTheCutLeftOfItsMark) {
  if (TargetCommand(QvltoolBinary()).size() > 1) GTEST_SKIP() << "under an emulator, which has no file system shutdown";
  TempDir base;
  LoopExt4 disk(base.path());
  if (!disk.whyNot().empty()) GTEST_SKIP() << disk.whyNot();
  std::string drive = disk.dir() + "/drive", document = base / "drive.toml";
  fs::create_directory(drive);
  WriteFile(document, DriveDocument("QVLCOL.ANS", "Power cut", 0));
  ASSERT_EQ(RunQvltool(drive, {"build", document}).exitCode, 0);
  ASSERT_EQ(disk.Remount(), "");
  const std::string first = "sysop,pledge,,,Jo,,1,Power cut,5,5,", second = "sysop,pledge,,,Jo,,1,Power cut,5,55,";

  ASSERT_EQ(RunQvltool(drive, {"pledge", "--from", "Jo", "1", "5"}).exitCode, 0);
  ASSERT_EQ(disk.PowerCut(), "");
  EXPECT_EQ(ReadFile(drive + "/QVL.DAT"), DoorFile({{"Power cut", 0, 0, 5, 0}}));
  std::vector<std::string> lines = LinesAfterTheTime(ReadFile(drive + "/QVLEDGER.CSV"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0] == first + "pending" || lines[0] == first + "applied") << lines[0];

  // The next edit settles the line before it changes the amount.
  ASSERT_EQ(RunQvltool(drive, {"set", "1", "pledged=50"}).exitCode, 0);
  ASSERT_EQ(disk.PowerCut(), "");
  EXPECT_EQ(ReadFile(drive + "/QVL.DAT"), DoorFile({{"Power cut", 0, 0, 50, 0}}));
  EXPECT_EQ(LinesAfterTheTime(ReadFile(drive + "/QVLEDGER.CSV")), std::vector<std::string>{first + "applied"});

  // A set right after a pledge, the cut after both.
  ASSERT_EQ(RunQvltool(drive, {"pledge", "--from", "Jo", "1", "5"}).exitCode, 0);
  ASSERT_EQ(RunQvltool(drive, {"set", "1", "pledged=70"}).exitCode, 0);
  ASSERT_EQ(disk.PowerCut(), "");
  EXPECT_EQ(ReadFile(drive + "/QVL.DAT"), DoorFile({{"Power cut", 0, 0, 70, 0}}));
  EXPECT_EQ(LinesAfterTheTime(ReadFile(drive + "/QVLEDGER.CSV")),
            (std::vector<std::string>{first + "applied", second + "applied"}));
  EXPECT_EQ(ListDirectory(drive), (std::vector<std::string>{"QVL.CTL", "QVL.DAT", "QVL.LCK", "QVLEDGER.CSV"}));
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
      built +=
          RunQvltool(dir_.path(), {"build", "--force", n % 2 == 0 ? "b.toml" : "a.toml", "--wait", "60"}).exitCode == 0;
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
