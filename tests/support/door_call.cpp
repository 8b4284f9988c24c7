#include "support/door_call.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

int Listen(sockaddr_in& address) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("cannot listen on 127.0.0.1");
  return listener;
}

// The board's end of a call, held while the door runs and hung up once it
// has returned, as a board keeps the line through a door: the door's exit
// alone never ends the connection. What the caller typed after the door's
// last key is read first, so that the close is an orderly end and not a
// reset, which would throw away what the door sent and the caller has not
// yet read.
void HoldTheLineUntilTheDoorReturns(int line, int pid) {
  std::thread([line, pid] {
    siginfo_t info;
    // Not reaped: WaitForDoor takes the exit status.
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    char buffer[4096];
    while (recv(line, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
    close(line);
  }).detach();
}

// Runs `command` in `drive` with the accepted socket `line`, which it
// inherits. The test's copy is held until the command returns, or kept for
// the test (`keepLine`); no later door inherits it.
int StartCommandOn(int line, const std::string& drive, std::vector<std::string> command,
                   const std::vector<std::string>& env, bool keepLine = false) {
  std::vector<char*> argv, envp;
  for (std::string& a : command) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = env;
  environment.push_back("PATH=/usr/bin:/bin");
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  int pid = fork();
  if (pid == 0) {
    if (chdir(drive.c_str()) != 0) _exit(126);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  fcntl(line, F_SETFD, FD_CLOEXEC);
  if (pid < 0) {
    close(line);
  } else if (!keepLine) {
    HoldTheLineUntilTheDoorReturns(line, pid);
  }
  return pid;
}

// Each node's drop file in a directory of its own, as boards keep them.
std::string WriteNodeDropFile(const std::string& drive, long node, const std::string& name, const std::string& bytes) {
  std::string nodeDir = drive + "/NODE" + std::to_string(node);
  mkdir(nodeDir.c_str(), 0755);
  std::string dropFile = nodeDir + "/" + name;
  WriteFile(dropFile, bytes);
  return dropFile;
}

// Starts the door on the accepted socket `line` with DOOR32.SYS of `fields`.
int StartDoorOn(int line, const std::string& binary, const std::string& drive, Door32 fields,
                const std::vector<std::string>& args, const std::vector<std::string>& env, bool keepLine = false) {
  if (fields.handle < 0) fields.handle = line;
  std::string dropFile = WriteNodeDropFile(drive, fields.node, "DOOR32.SYS", Door32Text(fields));
  std::vector<std::string> command = TargetCommand(binary);
  command.insert(command.end(), args.begin(), args.end());
  command.push_back(dropFile);
  return StartCommandOn(line, drive, command, env, keepLine);
}

// The call's two ends: the client connected, the board's end accepted.
int Connect(DoorCall& call) {
  sockaddr_in address;
  int listener = Listen(address);
  call.client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connect(call.client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("cannot connect");
  int line = accept(listener, nullptr, nullptr);  // inherited: no close-on-exec
  close(listener);
  SendKeys(call, kClientNegotiation);
  return line;
}

}  // namespace

DoorCall StartBoardCall(const std::string& drive, long node, const std::string& name,
                        const std::function<std::string(int socket)>& dropFile,
                        const std::vector<std::string>& command) {
  DoorCall call;
  int line = Connect(call);
  std::string path = WriteNodeDropFile(drive, node, name, dropFile(line));
  std::vector<std::string> words;
  for (std::string word : command) {
    for (auto [from, to] : {std::pair<std::string, std::string>{"{drop}", path},
                            {"{socket}", std::to_string(line)},
                            {"{node}", std::to_string(node)}})
      for (size_t at = word.find(from); at != std::string::npos; at = word.find(from, at + to.size()))
        word.replace(at, from.size(), to);
    words.push_back(word);
  }
  call.pid = StartCommandOn(line, drive, words, {});
  return call;
}

DoorCall StartCall(const std::string& binary, const std::string& drive, Door32 fields,
                   const std::vector<std::string>& args, const std::vector<std::string>& env) {
  DoorCall call;
  int line = Connect(call);
  call.pid = StartDoorOn(line, binary, drive, fields, args, env);
  return call;
}

DoorCall StartCallKeepingTheLine(const std::string& binary, const std::string& drive, Door32 fields,
                                 const std::vector<std::string>& args) {
  DoorCall call;
  call.board = Connect(call);
  call.pid = StartDoorOn(call.board, binary, drive, fields, args, {}, true);
  return call;
}

BoardLine OpenBoardLine() {
  sockaddr_in address;
  BoardLine line;
  line.listener = Listen(address);
  line.port = ntohs(address.sin_port);
  return line;
}

DoorCall AnswerCall(BoardLine& line, const std::string& binary, const std::string& drive, Door32 fields,
                    const std::vector<std::string>& args, int seconds) {
  DoorCall call;
  pollfd ringing = {line.listener, POLLIN, 0};
  int accepted = poll(&ringing, 1, seconds * 1000) == 1 ? accept(line.listener, nullptr, nullptr) : -1;
  close(line.listener);
  line.listener = -1;
  if (accepted >= 0) call.pid = StartDoorOn(accepted, binary, drive, fields, args, {});
  return call;
}

void SendKeys(const DoorCall& call, const std::string& keys) {
  const char* p = keys.data();
  size_t left = keys.size();
  while (left > 0) {
    ssize_t n = send(call.client, p, left, MSG_NOSIGNAL);
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

bool ReadUntil(const DoorCall& call, std::string& got, const std::string& until, int seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  size_t start = got.size();
  for (;;) {
    if (!until.empty() && got.find(until, start) != std::string::npos) return true;
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
    if (left <= 0) return false;
    pollfd p = {call.client, POLLIN, 0};
    if (poll(&p, 1, left) <= 0) continue;
    char buffer[65536];
    ssize_t n = recv(call.client, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    // A reset is no end of the call: what was sent before it may be lost.
    if (n <= 0) return until.empty() && n == 0;
    got.append(buffer, static_cast<size_t>(n));
  }
}

void HangUp(DoorCall& call, bool reset) {
  if (reset) {
    linger abort = {1, 0};
    setsockopt(call.client, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  }
  close(call.client);
  call.client = -1;
}

namespace {

int Decoded(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace

int WaitForDoor(const DoorCall& call, int seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    int status = 0;
    if (waitpid(call.pid, &status, WNOHANG) == call.pid) return Decoded(status);
    if (std::chrono::steady_clock::now() > end) {
      kill(call.pid, SIGKILL);
      waitpid(call.pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

long PeakKibNow(const DoorCall& call) {
  std::ifstream status("/proc/" + std::to_string(call.pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

long PeakKibUntilEnd(const DoorCall& call, int& exit, int seconds) {
  long peak = 0;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    peak = std::max(peak, PeakKibNow(call));
    int code = 0;
    if (waitpid(call.pid, &code, WNOHANG) == call.pid) {
      exit = Decoded(code);
      return peak;
    }
    if (std::chrono::steady_clock::now() > end) {
      kill(call.pid, SIGKILL);
      waitpid(call.pid, &code, 0);
      exit = -1;
      return peak;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}
