// The door on the terminal a board gives it: the test plays a board that
// runs a --stdio door on a pseudo-terminal (openpty, the door the session
// leader with the terminal as its controlling one) and leaves the terminal in
// the line mode a new one has, as forkpty does: icanon echo isig icrnl, opost
// onlcr. The caller types as a person does, a key or a line at a time; every
// byte the terminal gives back is compared with the screens as designed, and
// the terminal's modes after the call with those before it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/bulletin_text.h"
#include "support/door_call.h"
#include "support/door_screens.h"
#include "support/run_binary.h"

namespace {

struct TerminalCall {
  int pid = -1;
  int master = -1;
  int slave = -1;  // the board's own copy: the modes are read on it after the call
  termios before{};
};

// Starts qvldoor --stdio (or, `local`, without it: the sysop's own
// terminal) on a new pseudo-terminal, in `dir`, with `args` before the drop
// file (DOOR32.SYS, comm type 0, in `dir`); standard error to stderr.txt
// there, or (`errorOnTerminal`, as ENiGMA½ and WWIV's STDIO mode give it) to
// the terminal too.
TerminalCall StartOnTerminal(const std::string& dir, const std::vector<std::string>& args, bool local = false,
                             bool errorOnTerminal = false) {
  TerminalCall call;
  winsize size = {25, 80, 0, 0};
  if (openpty(&call.master, &call.slave, nullptr, nullptr, &size) != 0) return call;
  tcgetattr(call.slave, &call.before);
  std::vector<std::string> command = TargetCommand(QVLDOOR_BINARY);
  if (!local) command.push_back("--stdio");
  command.insert(command.end(), args.begin(), args.end());
  command.push_back("DOOR32.SYS");
  std::vector<char*> argv;
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::string path = "PATH=/usr/bin:/bin";
  char* envp[] = {path.data(), nullptr};
  call.pid = fork();
  if (call.pid == 0) {
    close(call.master);
    setsid();
    ioctl(call.slave, TIOCSCTTY, 0);
    if (chdir(dir.c_str()) != 0) _exit(126);
    int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(call.slave, 0);
    dup2(call.slave, 1);
    dup2(errorOnTerminal ? call.slave : err, 2);
    // The board's own dispositions, not the test's: a test run as a shell's
    // background job inherits Ctrl-C and Ctrl-\ ignored, which the door keeps.
    signal(SIGINT, SIG_DFL);
    signal(SIGQUIT, SIG_DFL);
    execve(argv[0], argv.data(), envp);
    _exit(127);
  }
  fcntl(call.master, F_SETFD, FD_CLOEXEC);
  fcntl(call.slave, F_SETFD, FD_CLOEXEC);
  return call;
}

void Type(const TerminalCall& call, const std::string& keys) {
  ASSERT_EQ(write(call.master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

// Reads what the door writes until `until` is there (empty: until the door
// has ended and nothing more comes), at most `seconds`.
bool ReadUntil(const TerminalCall& call, std::string& got, const std::string& until, int seconds = 10) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  size_t start = got.size();
  bool ended = false;
  for (;;) {
    if (!until.empty() && got.find(until, start) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    pollfd p = {call.master, POLLIN, 0};
    if (poll(&p, 1, ended ? 0 : 20) > 0) {
      char buffer[4096];
      ssize_t n = read(call.master, buffer, sizeof buffer);
      if (n > 0) {
        got.append(buffer, static_cast<size_t>(n));
        continue;
      }
    }
    if (ended) return until.empty();
    siginfo_t info = {};
    // Left for WaitForDoor to collect.
    ended =
        waitid(P_PID, static_cast<id_t>(call.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == call.pid;
  }
}

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

// Ends the call: the door's exit code (or 128 + its signal), the terminal's
// modes checked to be as they were, the terminal closed.
int EndCall(TerminalCall& call, int seconds = 10) {
  DoorCall door;
  door.pid = call.pid;
  int exit = WaitForDoor(door, seconds);
  termios after{};
  EXPECT_EQ(tcgetattr(call.slave, &after), 0);
  EXPECT_TRUE(SameModes(after, call.before)) << "the terminal's modes are not given back";
  close(call.master);
  close(call.slave);
  return exit;
}

class DoorTerminalTest : public DoorCallTest {
 protected:
  void SetUp() override {
    DoorCallTest::SetUp();
    WriteFile(dir_ / "DOOR32.SYS", Door32Text(Door32{.comm = 0, .handle = 0}));
  }
};

TEST_F(DoorTerminalTest, TheTerminalALinuxBoardGivesIsInLineModeAsForkptyLeavesIt) {
  TerminalCall call = StartOnTerminal(dir_.path(), {});
  ASSERT_GT(call.pid, 0);
  EXPECT_TRUE(call.before.c_lflag & ICANON);
  EXPECT_TRUE(call.before.c_lflag & ECHO);
  EXPECT_TRUE(call.before.c_lflag & ISIG);
  EXPECT_TRUE(call.before.c_iflag & ICRNL);
  EXPECT_TRUE(call.before.c_oflag & OPOST);
  EXPECT_TRUE(call.before.c_oflag & ONLCR);
  std::string got;
  ASSERT_TRUE(ReadUntil(call, got, kMenuText));
  Type(call, "Q");
  EXPECT_TRUE(ReadUntil(call, got, ""));
  EXPECT_EQ(EndCall(call), 0);
}

TEST_F(DoorTerminalTest, ACallerTypingAsAPersonDoesPledgesWithHotKeysAndSeesEveryByte) {
  TerminalCall call = StartOnTerminal(dir_.path(), {});
  ASSERT_GT(call.pid, 0);
  // Each step: what the caller types, and the end of the door's answer,
  // which the caller waits for before the next.
  const std::vector<std::pair<std::string, std::string>> steps = {
      {"", kMenuText},    {"P", kSlotQuestion}, {"2\r", kAmountQuestion},
      {"5\r", "(Y/N): "}, {"Y", kMenuText},     {"Q", kGoodbyeLine},
  };
  std::string got;
  for (const auto& [keys, answerEnd] : steps) {
    SCOPED_TRACE("after " + keys);
    Type(call, keys);
    ASSERT_TRUE(ReadUntil(call, got, answerEnd)) << got;
  }
  EXPECT_TRUE(ReadUntil(call, got, ""));
  EXPECT_EQ(EndCall(call), 0);
  // No echo of the terminal's own, no CR doubled by its output processing.
  const std::string expected = Join(AsciiScreen(BoardBulletin(kKingdomBefore, "   $110"))) + kMenuText +
                               PledgeOf5("Janey") + kMenuText + "Q\r\n" + kGoodbyeLine;
  EXPECT_EQ(got, expected);
  EXPECT_EQ(Pledged(2), 20);
  EXPECT_EQ(LedgerLines(Ledger()),
            std::vector<std::string>{"door,pledge,3,42,Janey,Jane Caller,2,Kingdom of Ash,5,20,applied"});
}

TEST_F(DoorTerminalTest, CtrlCAndCtrlBackslashAtAPromptAreKeysTheDoorDrops) {
  TerminalCall call = StartOnTerminal(dir_.path(), {});
  ASSERT_GT(call.pid, 0);
  std::string got;
  ASSERT_TRUE(ReadUntil(call, got, kMenuText));
  got.clear();
  Type(call, "\x03\x1c");
  Type(call, "p");
  ASSERT_TRUE(ReadUntil(call, got, kSlotQuestion));
  Type(call,
       "\x03"
       "2\x1c\x03\r");
  ASSERT_TRUE(ReadUntil(call, got, kAmountQuestion));
  Type(call, "\r");
  ASSERT_TRUE(ReadUntil(call, got, kMenuText));
  Type(call, "q");
  EXPECT_TRUE(ReadUntil(call, got, ""));
  EXPECT_EQ(EndCall(call), 0);
  EXPECT_EQ(got, "P\r\n" + kBoardSlotList + kSlotQuestion + "2\r\n" + kAmountQuestion + "\r\n" + kMenuText + "Q\r\n" +
                     kGoodbyeLine);
  EXPECT_EQ(Ledger(), "");
}

TEST_F(DoorTerminalTest, TheTerminalIsGivenBackOnEveryWayOut) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int signal;  // sent at the menu; 0: a key at the error screen
    int exit;
    bool local = false;
  } cases[] = {
      {"no drive where --drive says", {"--drive", "NO-SUCH-DRIVE"}, 0, 2},
      {"no drive where --drive says, on the sysop's terminal", {"--drive", "NO-SUCH-DRIVE"}, 0, 2, true},
      {"SIGTERM at the menu", {}, SIGTERM, 128 + SIGTERM},
      {"SIGHUP at the menu", {}, SIGHUP, 128 + SIGHUP},
      {"SIGINT at the menu", {}, SIGINT, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalCall call = StartOnTerminal(dir_.path(), c.args, c.local);
    ASSERT_GT(call.pid, 0);
    std::string got;
    if (c.signal == 0) {
      ASSERT_TRUE(ReadUntil(call, got, kPressAKeyLine));
      Type(call, "x");
    } else {
      ASSERT_TRUE(ReadUntil(call, got, kMenuText));
      kill(call.pid, c.signal);
    }
    ReadUntil(call, got, "");
    EXPECT_EQ(EndCall(call), c.exit);
  }
}

TEST_F(DoorTerminalTest, AHangUpRightAfterAnInterruptedWaitForAKeyEndsTheCall) {
  TerminalCall call = StartOnTerminal(dir_.path(), {});
  ASSERT_GT(call.pid, 0);
  std::string got;
  ASSERT_TRUE(ReadUntil(call, got, kMenuText));
  Type(call, "p");
  ASSERT_TRUE(ReadUntil(call, got, kSlotQuestion));
  // Stopped and continued in its wait, as a shell's job control does.
  kill(call.pid, SIGSTOP);
  kill(call.pid, SIGCONT);
  close(call.master);  // the board hangs up
  call.master = -1;
  DoorCall door;
  door.pid = call.pid;
  int exit = WaitForDoor(door, 5);
  EXPECT_TRUE(exit == 0 || exit == 128 + SIGHUP) << exit;
  close(call.slave);
  EXPECT_EQ(Ledger(), "");
}

// A board that gives the door its caller's terminal as standard error too:
// the sysop's line goes to the log only, and the caller's screen is the
// drive's screen, byte for byte, with no path and no program's name.
TEST_F(DoorTerminalTest, ASysopsLineNeverReachesACallerWhoseTerminalIsStandardError) {
  std::filesystem::remove(dir_ / "QVL.CTL");
  TerminalCall call = StartOnTerminal(dir_.path(), {}, false, true);
  ASSERT_GT(call.pid, 0);
  std::string got;
  ASSERT_TRUE(ReadUntil(call, got, "Press a key to go back to the board.\r\n"));
  Type(call, "x");
  EXPECT_TRUE(ReadUntil(call, got, ""));
  EXPECT_EQ(EndCall(call), 3);
  EXPECT_EQ(got,
            "\r\nThe pledge drive cannot be read just now; the sysop is told.\r\n"
            "Press a key to go back to the board.\r\n");
  std::vector<std::string> log = SplitLines(ReadFile(dir_ / "QVLDOOR.LOG"));
  ASSERT_EQ(log.size(), 3u);
  EXPECT_TRUE(EndsWith(log[0], " node 3  call begins: Janey (user 42, Jane Caller), DOOR32.SYS, 60 minutes left"))
      << log[0];
  EXPECT_TRUE(EndsWith(log[1], " node 3  " + std::filesystem::canonical(dir_.path()).string() +
                                   " has no QVL.CTL: the drive is not whole; `qvltool check` in it tells what to do"))
      << log[1];
  EXPECT_TRUE(EndsWith(log[2], " node 3  call ends: error, exit code 3")) << log[2];
}

}  // namespace
