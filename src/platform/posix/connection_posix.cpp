// The POSIX host's connections: descriptors, poll() for every wait, and
// sends that never raise SIGPIPE.
#include "platform/connection.h"

#include "platform/interrupt.h"
#include "platform/tool_file_primitives.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

struct termios g_saved;
volatile sig_atomic_t g_raw = 0;

void RestoreTerminal() {
  if (g_raw) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
}

// A hangup or a kill request ends the door at once, as it would have, with
// the terminal given back as it was.
void OnEnd(int signal) {
  RestoreTerminal();
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigaction(signal, &action, nullptr);
  raise(signal);
}

void OnInterrupt(int) {
  RestoreTerminal();
  _exit(kInterruptedExitCode);
}

// Standard input, a terminal, set to give each key as it is typed, not
// echoed, Ctrl-C, Ctrl-\ and Ctrl-S among the keys, CR not turned into LF.
// `keepOutput`: the board's output processing stays, but for the line ends,
// which the door writes as CR LF itself (ONLCR would send CR CR LF).
Status MakeTerminalRaw(bool keepOutput) {
  if (tcgetattr(STDIN_FILENO, &g_saved) != 0) {
    int failed = errno;
    return Failure(std::string("cannot read the terminal's settings: ") + std::strerror(failed), failed);
  }
  struct termios raw = g_saved;
  raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT));
  if (keepOutput) {
    raw.c_oflag &= static_cast<tcflag_t>(~(ONLCR | OCRNL | ONOCR));
  } else {
    raw.c_oflag &= static_cast<tcflag_t>(~OPOST);
  }
  raw.c_lflag &= static_cast<tcflag_t>(~(ECHO | ICANON | ISIG | IEXTEN));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  struct sigaction action = {};
  action.sa_handler = OnEnd;
  sigaction(SIGHUP, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  struct sigaction inherited;
  if (sigaction(SIGINT, nullptr, &inherited) == 0 && inherited.sa_handler != SIG_IGN) {
    action.sa_handler = OnInterrupt;
    sigaction(SIGINT, &action, nullptr);
  }
  g_raw = 1;  // before the change: a signal during it restores all the same
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
    int failed = errno;
    RestoreTerminal();
    g_raw = 0;
    return Failure(std::string("cannot set the terminal to take keys as typed: ") + std::strerror(failed), failed);
  }
  return Done();
}

int Fd(intptr_t handle) { return static_cast<int>(handle); }

// An error that is the caller gone (a reset, a line dropped, a terminal
// whose board closed it), not a fault of the connection itself.
bool IsHangUp(int error) {
  switch (error) {
    case ECONNRESET:
    case ECONNABORTED:
    case EPIPE:
    case ENOTCONN:
    case ETIMEDOUT:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ENETRESET:
    case EIO:  // a pseudo-terminal whose board end is closed
      return true;
    default:
      return false;
  }
}

void Failed(Connection& connection, const std::string& what, int error) {
  if (connection.failure.empty()) connection.failure = what + ": " + std::strerror(error);
}

int MillisecondsLeft(std::chrono::steady_clock::time_point until) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

Status OpenSocketConnection(long handle, Connection& connection) {
  struct stat st;
  if (handle < 0 || handle > 65535 || fstat(static_cast<int>(handle), &st) != 0)
    return Failure("the drop file's socket " + std::to_string(handle) +
                   " is not open in this process (it must be "
                   "inherited from the board)");
  if (!S_ISSOCK(st.st_mode)) return Failure("the drop file's handle " + std::to_string(handle) + " is not a socket");
  connection = Connection{};
  connection.in = connection.out = handle;
  connection.socket = true;
  // Not left to the programs the door might start.
  fcntl(static_cast<int>(handle), F_SETFD, FD_CLOEXEC);
  return Done();
}

bool IsOpenTcpSocket(long handle) {
  struct stat st;
  if (handle < 0 || handle > 65535 || fstat(static_cast<int>(handle), &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
  int type = 0;
  socklen_t length = sizeof type;
  if (getsockopt(static_cast<int>(handle), SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM)
    return false;
  // Not a socket pair a board feeds the door's standard streams through.
  struct sockaddr_storage address = {};
  length = sizeof address;
  if (getsockname(static_cast<int>(handle), reinterpret_cast<struct sockaddr*>(&address), &length) != 0) return false;
  if (address.ss_family != AF_INET && address.ss_family != AF_INET6) return false;
  // A caller at the other end, not a board's listening socket left open.
  length = sizeof address;
  return getpeername(static_cast<int>(handle), reinterpret_cast<struct sockaddr*>(&address), &length) == 0;
}

bool CallRelayedOnStandardInput() {
  if (!isatty(STDIN_FILENO)) return false;
  pid_t session = getsid(0);
  // The terminal is the session's when it is this process's controlling
  // terminal, which alone tcgetpgrp answers for (tcgetsid is not asked: qemu's
  // user mode answers it wrongly).
  return session > 0 && (session == getpid() || session == getppid()) && tcgetpgrp(STDIN_FILENO) != -1;
}

Status ConnectToBoard(const std::string& host, const std::string& port, int waitMilliseconds, Connection& connection) {
  struct addrinfo hints = {};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  struct addrinfo* found = nullptr;
  int code = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
  if (code != 0) return Failure(std::string("no such host: ") + gai_strerror(code));
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
  std::string why = "no address to connect to";
  int error = 0;
  for (struct addrinfo* a = found; a != nullptr; a = a->ai_next) {
    int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) {
      error = errno;
      why = std::strerror(error);
      continue;
    }
    int done = connect(fd, a->ai_addr, a->ai_addrlen);
    if (done != 0 && errno == EINPROGRESS) {
      struct pollfd p = {fd, POLLOUT, 0};
      int ready;
      do ready = poll(&p, 1, MillisecondsLeft(until));
      while (ready < 0 && errno == EINTR);
      if (ready == 0) {
        close(fd);
        why = "no answer within " + std::to_string(waitMilliseconds / 1000) + " seconds";
        error = ETIMEDOUT;
        break;
      }
      int result = 0;
      socklen_t length = sizeof result;
      if (ready < 0) {
        result = errno;
      } else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &length) != 0) {
        result = errno;
      }
      done = result == 0 ? 0 : -1;
      errno = result;
    }
    if (done == 0) {
      freeaddrinfo(found);
      connection = Connection{};
      connection.in = connection.out = fd;
      connection.socket = true;
      connection.owned = true;
      return Done();
    }
    error = errno;
    why = std::strerror(error);
    close(fd);
  }
  freeaddrinfo(found);
  return Failure(why, error);
}

std::string DoorUserName() {
  const passwd* user = getpwuid(geteuid());
  return user != nullptr ? std::string(user->pw_name) : "uid " + std::to_string(geteuid());
}

Status OpenLocalConnection(Connection& connection) {
  connection = Connection{};
  connection.in = STDIN_FILENO;
  connection.out = STDOUT_FILENO;
  if (!isatty(STDIN_FILENO)) return Done();
  Status status = MakeTerminalRaw(false);
  if (status.ok()) connection.terminal = true;
  return status;
}

Status OpenStdioConnection(Connection& connection) {
  connection = Connection{};
  connection.in = STDIN_FILENO;
  connection.out = STDOUT_FILENO;
  // The pseudo-terminal a board runs the door on comes in line mode, echoing.
  if (!isatty(STDIN_FILENO)) return Done();
  Status status = MakeTerminalRaw(true);
  if (status.ok()) connection.terminal = true;
  return status;
}

namespace {

ReadResult Receive(Connection& connection, unsigned char* buffer, size_t size, int waitMilliseconds, size_t& got,
                   int flags) {
  got = 0;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
  for (;;) {
    struct pollfd p = {Fd(connection.in), POLLIN, 0};
    int ready = poll(&p, 1, MillisecondsLeft(until));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      Failed(connection, "cannot wait for the caller's keys", errno);
      return ReadResult::Closed;
    }
    if (ready == 0) return ReadResult::TimedOut;
    if ((p.revents & POLLNVAL) != 0) {
      Failed(connection, "cannot wait for the caller's keys", EBADF);
      return ReadResult::Closed;
    }
    ssize_t n = connection.socket ? recv(Fd(connection.in), buffer, size, MSG_DONTWAIT | flags)
                                  : read(Fd(connection.in), buffer, size);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n < 0 && !IsHangUp(errno)) {
      Failed(connection, "cannot read the caller's keys", errno);
      return ReadResult::Closed;
    }
    if (n <= 0) return ReadResult::Closed;  // end of input, ECONNRESET, ...
    got = static_cast<size_t>(n);
    return ReadResult::Data;
  }
}

}  // namespace

ReadResult ReadConnection(Connection& connection, unsigned char* buffer, size_t size, int waitMilliseconds,
                          size_t& got) {
  return Receive(connection, buffer, size, waitMilliseconds, got, 0);
}

ReadResult PeekConnection(Connection& connection, unsigned char* buffer, size_t size, int waitMilliseconds,
                          size_t& got) {
  return Receive(connection, buffer, size, waitMilliseconds, got, MSG_PEEK);
}

void DiscardConnection(Connection& connection, size_t count) {
  unsigned char buffer[4096];
  while (count > 0) {
    ssize_t n = recv(Fd(connection.in), buffer, count < sizeof buffer ? count : sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    count -= static_cast<size_t>(n);
  }
}

bool WriteConnection(Connection& connection, const std::string& bytes, int waitMilliseconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    struct pollfd w = {Fd(connection.out), POLLOUT, 0};
    int ready = poll(&w, 1, MillisecondsLeft(until));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || (w.revents & POLLNVAL) != 0) {
      Failed(connection, "cannot wait to write to the caller", ready < 0 ? errno : EBADF);
      return false;
    }
    if (ready == 0 || (w.revents & POLLHUP) != 0) return false;
    // POLLERR: the write says which error.
    ssize_t n = connection.socket ? send(Fd(connection.out), p, left, MSG_DONTWAIT | MSG_NOSIGNAL)
                                  : write(Fd(connection.out), p, left);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
      if ((w.revents & POLLERR) != 0) return false;
      continue;
    }
    if (n < 0 && !IsHangUp(errno)) {
      Failed(connection, "cannot write to the caller", errno);
      return false;
    }
    if (n <= 0) return false;  // EPIPE, ECONNRESET, ...
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

void CloseConnection(Connection& connection) {
  RestoreTerminal();
  g_raw = 0;
  if (connection.owned) {
    // What the caller typed after the door's last key is let go first: a
    // close with bytes unread resets the connection, and the board could
    // lose the door's last screen.
    unsigned char buffer[4096];
    while (recv(Fd(connection.in), buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
    close(Fd(connection.in));
  }
  connection = Connection{};
}
