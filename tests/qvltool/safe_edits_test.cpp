// Edits that never lose a pledge, on the real binaries with real files and
// processes: one writer at a time under the drive's lock, both files or
// neither, links kept, bounded reads, no output over the drive, and quovalen
// reading one pair.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/bulletin_text.h"
#include "support/fixtures.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

RunResult Tool(const std::string& dir, std::vector<std::string> args) {
  RunOptions options;
  options.args = std::move(args);
  return RunProgram(QVLTOOL_BINARY, dir, options);
}

uint16_t Amount(const std::string& doors, int slot, int offset) {
  size_t at = static_cast<size_t>(slot - 1) * 438 + static_cast<size_t>(offset);
  return static_cast<uint16_t>(static_cast<unsigned char>(doors[at]) | static_cast<unsigned char>(doors[at + 1]) << 8);
}
constexpr int kPledged = 53, kPaid = 55;

// Starts `count` qvltool processes at once and waits for all; their exit codes.
std::vector<int> AllAtOnce(const std::string& dir, const std::vector<std::vector<std::string>>& commands) {
  std::vector<pid_t> pids;
  for (const auto& args : commands) {
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir.c_str()) != 0) _exit(127);
      std::vector<std::string> words = TargetCommand(QVLTOOL_BINARY);  // under the emulator of a cross build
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
    ASSERT_EQ(Tool(dir_.path(), {"init"}).exitCode, 0);
    ASSERT_EQ(Tool(dir_.path(), {"set", "3", "name=Third", "cost=100"}).exitCode, 0);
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
  RunResult busy = Tool(dir_.path(), {"pledge", "2", "5", "--wait", "1"});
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
  RunResult after = Tool(dir_.path(), {"pledge", "2", "5", "--wait", "1"});
  EXPECT_EQ(after.exitCode, 0) << after.err;
  EXPECT_EQ(Amount(Doors(), 2, kPledged), 5);
  close(ready[0]);
  close(ready[1]);
}

// The second of two replaces fails (QVL.DAT is a directory there): the first
// is undone, the message says so, and nothing is left behind.
TEST_F(SafeEditTest, BothFilesOrNeither) {
  RunResult dump = Tool(dir_.path(), {"dump", ".", "-o", "drive.toml"});
  ASSERT_EQ(dump.exitCode, 0) << dump.err;
  std::string control = ReadFile(dir_ / "QVL.CTL");
  fs::remove(dir_ / "QVL.DAT");
  fs::create_directories(dir_ / "QVL.DAT/inside");
  std::string toml = ReadFile(dir_ / "drive.toml");
  toml.replace(toml.find("QVLCOL.ANS"), 10, "OTHER.ANS ");
  WriteFile(dir_ / "drive.toml", toml);
  RunResult build = Tool(dir_.path(), {"build", "--force", "drive.toml"});
  EXPECT_EQ(build.exitCode, 1);
  EXPECT_NE(build.err.find("; the drive is unchanged\n"), std::string::npos) << build.err;
  EXPECT_EQ(ReadFile(dir_ / "QVL.CTL"), control);
  EXPECT_EQ(ListDirectory(dir_.path()), (std::vector<std::string>{"QVL.CTL", "QVL.DAT", "QVL.LCK", "drive.toml"}));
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
  RunResult check = Tool(dir_.path(), {"check"});
  EXPECT_EQ(check.exitCode, 1);
  EXPECT_NE(check.out.find("error: QVL.JNL shows a replace of QVL.CTL and QVL.DAT left half done"), std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("warning: ./QVL.CTL.zz9xq1 is a temporary left by an edit that was stopped"),
            std::string::npos)
      << check.out;

  RunResult pledge = Tool(dir_.path(), {"pledge", "2", "4"});
  ASSERT_EQ(pledge.exitCode, 0) << pledge.err;
  EXPECT_EQ(ReadFile(dir_ / "QVL.CTL"), newControl);
  std::string expected = newDoors;
  expected[438 + kPledged] = 4;
  EXPECT_EQ(Doors(), expected);
  EXPECT_EQ(ListDirectory(dir_.path()), (std::vector<std::string>{"QVL.CTL", "QVL.DAT", "QVL.LCK"}));
}

TEST_F(SafeEditTest, NoOutputOverTheDrive) {
  fs::create_directory(dir_ / "BULLETIN");
  WriteFile(dir_ / "BULLETIN/QVLCOL.ANS", "\x1b[1;34mA\r\n");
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    RunResult result = Tool(dir_.path(), c.args);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(ReadFile(dir_ / "QVL.CTL"), control);
    EXPECT_EQ(Doors(), doors);
  }
}

// A drive file that is a symbolic link is edited where it points, the link
// kept; one with a second name is refused.
TEST_F(SafeEditTest, LinksAreKept) {
  fs::create_directory(dir_ / "shared");
  fs::rename(dir_ / "QVL.DAT", dir_ / "shared/QVL.DAT");
  fs::create_symlink("shared/QVL.DAT", dir_ / "QVL.DAT");
  RunResult pledge = Tool(dir_.path(), {"pledge", "2", "7"});
  ASSERT_EQ(pledge.exitCode, 0) << pledge.err;
  EXPECT_TRUE(fs::is_symlink(dir_ / "QVL.DAT"));
  EXPECT_EQ(Amount(ReadFile(dir_ / "shared/QVL.DAT"), 2, kPledged), 7);
  EXPECT_EQ(ListDirectory(dir_ / "shared"), std::vector<std::string>{"QVL.DAT"});

  fs::remove(dir_ / "QVL.DAT");
  fs::create_hard_link(dir_ / "shared/QVL.DAT", dir_ / "QVL.DAT");
  std::string before = Doors();
  RunResult refused = Tool(dir_.path(), {"pledge", "2", "1"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err,
            "qvltool: QVL.DAT has 2 names (hard links): replacing it would leave the others with the old file; make it "
            "one file, or a symbolic link\n");
  EXPECT_EQ(Doors(), before);
}

// An 8 GB sparse QVL.DAT: no command reads more than quovalen's 50 records.
TEST_F(SafeEditTest, ReadsAreBounded) {
  if (std::getenv("ASAN_OPTIONS") != nullptr) GTEST_SKIP() << "AddressSanitizer needs more address space than the limit";
  if (TargetCommand(QVLTOOL_BINARY).size() > 1) GTEST_SKIP() << "under an emulator the limit would measure the emulator";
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
    std::string command = "ulimit -v 262144; exec " + std::string(QVLTOOL_BINARY);
    for (const std::string& a : c.args) command += " " + a;
    options.args = {"-c", command};
    RunResult result = RunProgram("/bin/sh", dir_.path(), options);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitCode, c.code) << result.err;
    EXPECT_EQ(result.err.substr(0, c.err.size()), c.err);
  }
  EXPECT_EQ(fs::file_size(dir_ / "QVL.DAT"), 8ull << 30);
}

// quovalen against a drive rebuilt over and over: it reads one pair under
// the lock, and never takes a replaced file for one of its inputs.
TEST_F(SafeEditTest, QuovalenAgainstABuildLoop) {
  ASSERT_EQ(Tool(dir_.path(), {"dump", ".", "-o", "drive.toml"}).exitCode, 0);
  bool stop = false;
  std::thread builds([&] {
    while (!stop) Tool(dir_.path(), {"build", "--force", "drive.toml", "--wait", "60"});
  });
  int stops = 0;
  for (int run = 0; run < 150; ++run) {
    RunResult result = RunProgram(QuovalenBinary(), dir_.path());
    if (result.exitCode != 0) ++stops;
  }
  stop = true;
  builds.join();
  EXPECT_EQ(stops, 0);
}

}  // namespace
