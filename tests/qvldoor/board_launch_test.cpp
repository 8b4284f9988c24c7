// The door as each board on Linux starts it, each board played by a stand-in
// that does what that board's source does: what it leaves open in the door,
// whether it runs the door on a pseudo-terminal of its own (and in which
// mode), whether it relays the caller's socket to that terminal, whether it
// listens for the door to connect. The caller is a real TCP connection that
// types as a person does, a key at a time after the screen that asks for it,
// and every byte the caller sees is compared with the screens written by hand.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/tool_files.h"
#include "support/bulletin_text.h"
#include "support/door_call.h"
#include "support/door_screens.h"
#include "support/run_binary.h"

namespace {

enum class Launch {
  // WWIV's socket mode (bbs/exec_unix.cpp, fork): the caller's socket
  // inherited, comm type 0 and the socket on DOOR32.SYS line 2; standard
  // input is not a terminal. The board leaves the socket alone meanwhile.
  WwivSocket,
  // The same with WWIV started from the sysop's terminal (wwivd run by hand):
  // the door's standard input is that terminal, two shells down, not one
  // made for the call.
  WwivSocketFromATerminal,
  // WWIV's STDIO mode (forkpty with the TTYDEF line-mode settings): the
  // socket still inherited and on line 2 with comm type 0; the board relays
  // the socket to the terminal, skipping IAC and two bytes and Ctrl-C, and
  // sends LF from the door as CR LF. Standard error is the terminal too.
  WwivStdio,
  // Envy (Envy/Door.cpp): openpty, both ends raw, setsid and TIOCSCTTY, the
  // terminal as standard input and output, standard error Envy's own; the
  // socket inherited and on door32.sys line 2 with comm type 0; the relay
  // drops LF and NUL from the caller and doubles 0xFF from the door.
  Envy,
  // ENiGMA½'s io: stdio (core/door.js, node-pty): a terminal in line mode
  // for all three standard streams, no socket in the door (DOOR32.SYS has
  // comm type 2 and -1); the door is run with --stdio.
  EnigmaStdio,
  // WWIV's "Listen Socket Port" (exec_socket.cpp): the board listens, puts
  // the port in %Z, forks the door (the caller's socket inherited, on line
  // 2 with comm type 0) and relays between the caller and the door's
  // connection, telnet its own: plain bytes on the door's.
  WwivListening,
  // ENiGMA½'s io: socket: the same, the door on node-pty, {srvPort}.
  EnigmaListening,
};

struct Launched {
  std::string seen;   // every byte the caller received
  std::string sysop;  // what reached the board's log or the sysop's terminal
  int exit = -1;
};

// What the caller types: each key once the screen asking for it is there.
struct Step {
  std::string after;    // the end of the screen the caller answers
  std::string keys;     // typed one at a time, 50 ms apart
  bool atOnce = false;  // sent in one go, as a line client sends a line
};

int ListenOnLoopback(int& port) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return -1;
  port = ntohs(address.sin_port);
  return listener;
}

int AcceptWithin(int listener, int milliseconds) {
  pollfd p = {listener, POLLIN, 0};
  if (poll(&p, 1, milliseconds) != 1) return -1;
  return accept(listener, nullptr, nullptr);  // inherited by the door: no close-on-exec
}

// Envy's ttySetRaw.
void EnvyRaw(int fd) {
  termios t;
  tcgetattr(fd, &t);
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG | IEXTEN | ECHO);
  t.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | IGNBRK | IGNCR | INLCR | INPCK | ISTRIP | IXON | PARMRK);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSAFLUSH, &t);
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// WWIV's relay in its text mode: CR before each LF the door sends.
std::string WithCrBeforeEachLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

class BoardLaunchTest : public DoorCallTest {
 protected:
  Launched Run(Launch launch, const std::vector<Step>& steps) {
    Launched result;
    int callPort = 0;
    int callListener = ListenOnLoopback(callPort);
    EXPECT_GE(callListener, 0);
    int caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(callPort));
    EXPECT_EQ(connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    int line = AcceptWithin(callListener, 5000);
    close(callListener);
    EXPECT_GE(line, 0);
    // ENiGMA½'s sockets are node's, closed on exec.
    bool enigma = launch == Launch::EnigmaStdio || launch == Launch::EnigmaListening;
    if (enigma) fcntl(line, F_SETFD, FD_CLOEXEC);

    Door32 fields;
    fields.comm = enigma ? 2 : 0;
    fields.handle = enigma ? -1 : line;
    std::string nodeDir = dir_ / "NODE3";
    mkdir(nodeDir.c_str(), 0755);
    WriteFile(nodeDir + "/DOOR32.SYS", Door32Text(fields));

    bool listening = launch == Launch::WwivListening || launch == Launch::EnigmaListening;
    int doorListener = -1, doorPort = 0;
    if (listening) doorListener = ListenOnLoopback(doorPort);
    std::vector<std::string> command = TargetCommand(QVLDOOR_BINARY);
    if (launch == Launch::EnigmaStdio) command.push_back("--stdio");
    if (listening) command.insert(command.end(), {"--connect", std::to_string(doorPort)});
    command.push_back(nodeDir + "/DOOR32.SYS");
    if (launch == Launch::WwivSocketFromATerminal) {
      // The sysop's shell, then the board, then the shell that runs the
      // door: the door's parent leads no session.
      std::string words;
      for (const std::string& word : command) words += "'" + word + "' ";
      command = {"/bin/sh", "-c", "\"$0\" -c \"$1\"; exit $?", "/bin/sh", words + "; exit $?"};
    }
    std::vector<char*> argv;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::string log = dir_ / "board.log";
    const std::string drive = dir_.path();
    int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

    int master = -1;  // the board's end of the door's terminal
    pid_t pid = -1;
    winsize size = {24, 80, 0, 0};
    bool onTerminal = launch != Launch::WwivSocket && launch != Launch::WwivListening;
    if (launch == Launch::Envy) {
      int slave = -1;
      openpty(&master, &slave, nullptr, nullptr, &size);
      EnvyRaw(master);
      EnvyRaw(slave);
      pid = fork();
      if (pid == 0) {
        close(master);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(logFd, 2);
        close(slave);
        setsid();
        ioctl(0, TIOCSCTTY, 1);
        if (chdir(drive.c_str()) != 0) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
      }
      close(slave);
    } else if (onTerminal) {
      // forkpty's own settings are the kernel's line mode, as WWIV's TTYDEF
      // ones and node-pty's are: echo, line editing, signals, ICRNL, ONLCR.
      pid = forkpty(&master, nullptr, nullptr, &size);
      if (pid == 0) {
        if (chdir(drive.c_str()) != 0) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
      }
    } else {
      pid = fork();
      if (pid == 0) {
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        dup2(logFd, 1);
        dup2(logFd, 2);
        if (chdir(drive.c_str()) != 0) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
      }
    }
    close(logFd);
    EXPECT_GT(pid, 0);
    // The board's own copy of the caller's socket, the door's copy aside.
    int door = -1;  // the door's connection to a board that listens
    if (listening) {
      door = AcceptWithin(doorListener, 20000);  // WWIV waits 20 s
      close(doorListener);
      EXPECT_GE(door, 0) << "the door did not connect";
    }

    bool relays = launch == Launch::WwivStdio || launch == Launch::Envy || enigma || listening;
    int fromDoor = listening ? door : master;  // what the board relays to the caller
    size_t step = 0, from = 0;
    bool doorEnded = false;
    auto nextKeyAt = std::chrono::steady_clock::now();
    size_t keyInStep = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int wwivIacSkip = 0;
    while (std::chrono::steady_clock::now() < end) {
      // The caller types once the screen asking for the key is there.
      if (step < steps.size()) {
        std::string after = launch == Launch::WwivStdio ? WithCrBeforeEachLf(steps[step].after) : steps[step].after;
        size_t at = result.seen.find(after, from);
        if (at != std::string::npos && std::chrono::steady_clock::now() >= nextKeyAt) {
          size_t count = steps[step].atOnce ? steps[step].keys.size() : 1;
          send(caller, &steps[step].keys[keyInStep], count, MSG_NOSIGNAL);
          nextKeyAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
          keyInStep += count - 1;
          if (++keyInStep == steps[step].keys.size()) {
            from = at + after.size();
            keyInStep = 0;
            ++step;
          }
        }
      }
      pollfd fds[3] = {{caller, POLLIN, 0}, {relays && !doorEnded ? line : -1, POLLIN, 0}, {fromDoor, POLLIN, 0}};
      if (poll(fds, 3, 10) < 0 && errno != EINTR) break;
      char buffer[4096];
      if (fds[0].revents != 0) {
        ssize_t n = recv(caller, buffer, sizeof buffer, 0);
        if (n <= 0) break;  // the board hung up: the call is over
        result.seen.append(buffer, static_cast<size_t>(n));
      }
      if (fds[1].revents != 0 && !doorEnded) {
        // The board reads the caller's keys and relays them to the door.
        ssize_t n = recv(line, buffer, sizeof buffer, 0);
        std::string keys;
        for (ssize_t i = 0; i < n; ++i) {
          char c = buffer[i];
          if (launch == Launch::WwivStdio) {
            if (wwivIacSkip > 0) {
              --wwivIacSkip;
              continue;
            }
            if (c == '\xFF') {
              wwivIacSkip = 2;
              continue;
            }
            if (c == '\x03') continue;
          }
          if (launch == Launch::Envy && (c == '\n' || c == '\0')) continue;
          keys += c;
        }
        if (n > 0) WriteAll(listening ? door : master, keys);
      }
      if (fds[2].revents != 0) {
        ssize_t n = read(fromDoor, buffer, sizeof buffer);
        if (n <= 0) {
          doorEnded = true;  // EIO: the door has closed the terminal; or its connection
          fromDoor = -1;
        } else {
          std::string out;
          for (ssize_t i = 0; i < n; ++i) {
            if (launch == Launch::WwivStdio && buffer[i] == '\n') out += '\r';
            if (!relays) result.sysop += buffer[i];  // the sysop's own terminal
            out += buffer[i];
            if ((launch == Launch::Envy || listening) && buffer[i] == '\xFF') out += '\xFF';
          }
          if (relays) WriteAll(line, out);
        }
      }
      int status = 0;
      if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) {
        result.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        pid = -1;
      }
      // The door has returned and said all it had to: the board ends the
      // call (a board would go back to its menu; the caller's screen is done).
      if (pid < 0 && fromDoor < 0 && !doorEnded) doorEnded = true;
      if (pid < 0 && doorEnded && line >= 0) shutdown(line, SHUT_WR);
    }
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (master >= 0) close(master);
    if (door >= 0) close(door);
    close(line);
    close(caller);
    result.sysop += ReadFile(log);
    return result;
  }
};

// What the door sends in a call that pledges $25 to slot 2 and quits, on a
// connection that is no telnet (the board's own terminal or its relay).
std::string DoorScreens() {
  return Join(AsciiScreen(BoardBulletin(kKingdomBefore, "   $110"))) + kMenuText + kPledgeOf25 + kMenuText + "Q\r\n" +
         kGoodbyeLine;
}

// A person at a terminal program: hot keys alone, fields ended by Enter,
// which the program sends as CR NUL.
std::vector<Step> PledgeOf25() {
  const std::string enter("\r\0", 2);
  return {{kMenuText, "p"},
          {kSlotQuestion, "2" + enter},
          {kAmountQuestion, "25" + enter},
          {"(Y/N): ", "y"},
          {kMenuText, "q"}};
}

TEST_F(BoardLaunchTest, EachBoardsLaunchGivesTheCallerEveryKeyOnceAndNoSysopsLine) {
  struct Case {
    const char* name;
    Launch launch;
    std::string seen;  // what the caller sees, by the board's relay
  } cases[] = {
      // The door speaks telnet on the socket itself.
      {"WWIV, socket mode", Launch::WwivSocket, kGreeting + DoorScreens()},
      {"WWIV, socket mode, the board started from a terminal", Launch::WwivSocketFromATerminal,
       kGreeting + DoorScreens()},
      // The board's relay: the door reads its terminal alone, and no key
      // goes to it and the board at once.
      {"WWIV, STDIO mode", Launch::WwivStdio, WithCrBeforeEachLf(DoorScreens())},
      {"Envy", Launch::Envy, DoorScreens()},
      {"ENiGMA, io: stdio", Launch::EnigmaStdio, DoorScreens()},
      // The door connects to the board, which relays the call.
      {"WWIV, listen socket port", Launch::WwivListening, DoorScreens()},
      {"ENiGMA, io: socket", Launch::EnigmaListening, DoorScreens()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clear();
    StandardControl();
    Doors(DoorFile(BoardDoors()));
    Launched call = Run(c.launch, PledgeOf25());
    EXPECT_EQ(call.exit, 0) << call.sysop;
    EXPECT_EQ(call.seen, c.seen);
    EXPECT_EQ(call.sysop, "");
    EXPECT_EQ(LedgerLines(Ledger()), std::vector<std::string>{kLedgerLineOf25});
    EXPECT_EQ(Pledged(2), 40);
  }
}

}  // namespace

namespace {

// Keys typed after the Q reach a door that connected to the board: the door
// reads no further than the Q and lets the rest go before it closes its
// connection, so that the close is orderly and the board relays the
// goodbye whole (a close with bytes unread would reset the connection).
TEST_F(BoardLaunchTest, KeysTypedAfterTheLastOneCostABoardThatListensNothingOfTheGoodbye) {
  std::vector<Step> steps = PledgeOf25();
  steps.back() = {kMenuText, "q and more", true};
  for (int call = 0; call < 5; ++call) {
    SCOPED_TRACE(call);
    Clear();
    StandardControl();
    Doors(DoorFile(BoardDoors()));
    Launched launched = Run(Launch::WwivListening, steps);
    EXPECT_EQ(launched.exit, 0);
    EXPECT_EQ(launched.seen.substr(launched.seen.size() - std::min(launched.seen.size(), kGoodbyeLine.size())),
              kGoodbyeLine);
  }
}

RunResult RunDoorWith(const std::string& dir, const std::vector<std::string>& args) {
  RunOptions options;
  options.args = args;
  return RunProgram(QVLDOOR_BINARY, dir, options);
}

// A board that does not listen, or listens and never answers: the door
// gives up at once, or after its time limit, says so for the sysop and ends
// with exit code 2, having sent nothing anywhere.
TEST_F(BoardLaunchTest, ABoardThatDoesNotAnswerTheDoorIsNamedWithExitCode2) {
  WriteFile(dir_ / "DOOR32.SYS", Door32Text(Door32{.comm = 2, .handle = -1}));
  int port = 0;
  int closed = ListenOnLoopback(port);
  close(closed);  // nobody listens there now
  RunResult refused = RunDoorWith(dir_.path(), {"--connect", std::to_string(port), "DOOR32.SYS"});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_EQ(refused.err, "qvldoor: cannot connect to the board at 127.0.0.1:" + std::to_string(port) +
                             ": Connection refused; --connect takes the port the board listens on for this call "
                             "(WWIV's %Z, ENiGMA's {srvPort})\n");
  EXPECT_EQ(refused.out, "");
  // A host by its name, each of its addresses tried.
  RunResult byName = RunDoorWith(dir_.path(), {"--connect", "localhost:" + std::to_string(port), "DOOR32.SYS"});
  EXPECT_EQ(byName.exitCode, 2);
  EXPECT_EQ(byName.err.rfind("qvldoor: cannot connect to the board at localhost:" + std::to_string(port) + ": ", 0), 0u)
      << byName.err;

  // A board whose queue of calls is full: the door's call is never answered.
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 0), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  std::vector<int> queued;
  for (int i = 0; i < 2; ++i) {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    queued.push_back(s);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::string at = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  auto start = std::chrono::steady_clock::now();
  RunResult unanswered = RunDoorWith(dir_.path(), {"--connect", at, "DOOR32.SYS"});
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(unanswered.exitCode, 2);
  EXPECT_EQ(unanswered.err, "qvldoor: cannot connect to the board at " + at +
                                ": no answer within 10 seconds; --connect takes the port the board listens on for "
                                "this call (WWIV's %Z, ENiGMA's {srvPort})\n");
  EXPECT_GE(took, std::chrono::milliseconds(9500));
  EXPECT_LT(took, std::chrono::seconds(15));
  for (int s : queued) close(s);
  close(listener);
  EXPECT_EQ(Ledger(), "");
}

TEST_F(BoardLaunchTest, AWrongConnectIsAUsageError) {
  WriteFile(dir_ / "DOOR32.SYS", Door32Text(Door32{.comm = 2, .handle = -1}));
  for (const char* wrong : {"0", "65536", "port", "127.0.0.1:", ":2323", "2323x"}) {
    SCOPED_TRACE(wrong);
    RunResult result = RunDoorWith(dir_.path(), {"--connect", wrong, "DOOR32.SYS"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("give --connect a port from 1 to 65535, HOST:PORT or PORT"), std::string::npos)
        << result.err;
  }
  RunResult both = RunDoorWith(dir_.path(), {"--connect", "2323", "--stdio", "DOOR32.SYS"});
  EXPECT_EQ(both.exitCode, 2);
  EXPECT_EQ(both.err,
            "qvldoor: --stdio and --connect each name the caller's connection: give the one the board uses\n");
}

}  // namespace
