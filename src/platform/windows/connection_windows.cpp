// The Windows host's connections: a Winsock socket the board left inheritable,
// the console read as key events, or standard handles (pipes, files) as the
// board redirected them. Every wait has its limit.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <chrono>

#include "platform/connection.h"
#include "platform/interrupt.h"
#include "platform/tool_file_primitives.h"
#include "platform/windows/system_text.h"
#include "platform/windows/wide.h"

namespace {

HANDLE g_console = INVALID_HANDLE_VALUE;
DWORD g_savedInputMode = 0;
HANDLE g_screen = INVALID_HANDLE_VALUE;
DWORD g_savedOutputMode = 0;
UINT g_savedOutputCodePage = 0;
bool g_raw = false;
// A write that outlived its limit: its thread may still be blocked in it, so
// nothing more is written after it.
bool g_writeStuck = false;
// The socket's own send limit, put back when the door gives it up.
DWORD g_savedSendTimeout = 0;

void RestoreConsole() {
  if (!g_raw) return;
  SetConsoleMode(g_console, g_savedInputMode);
  if (g_screen != INVALID_HANDLE_VALUE) SetConsoleMode(g_screen, g_savedOutputMode);
  if (g_savedOutputCodePage != 0) SetConsoleOutputCP(g_savedOutputCodePage);
  g_raw = false;
}

// The console closed, the sysop logging off or Ctrl-Break: the door ends at
// once, the console given back as it was (Ctrl-C is a key while it is raw),
// with the code of an interrupt, as where Ctrl-C is a signal.
BOOL WINAPI OnEnd(DWORD) {
  RestoreConsole();
  ExitProcess(kInterruptedExitCode);
}

HANDLE Handle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
SOCKET Socket(intptr_t handle) { return static_cast<SOCKET>(handle); }

DWORD MillisecondsLeft(std::chrono::steady_clock::time_point until) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
  return left < 0 ? 0 : static_cast<DWORD>(left);
}

std::string WinsockError(int code) { return "Winsock error " + std::to_string(code); }

// Keys from the console's events: a key that types a character gives it (in
// code page 437, the door's own); arrows, shifts, the mouse give nothing.
size_t ReadConsoleKeys(HANDLE console, unsigned char* buffer, size_t size) {
  INPUT_RECORD events[64];
  DWORD count = 0;
  if (!ReadConsoleInputW(console, events, size < 64 ? static_cast<DWORD>(size) : 64, &count)) return 0;
  size_t got = 0;
  for (DWORD i = 0; i < count; ++i) {
    const KEY_EVENT_RECORD& key = events[i].Event.KeyEvent;
    if (events[i].EventType != KEY_EVENT || !key.bKeyDown || key.uChar.UnicodeChar == 0) continue;
    char byte = 0;
    BOOL lossy = FALSE;
    if (WideCharToMultiByte(437, 0, &key.uChar.UnicodeChar, 1, &byte, 1, nullptr, &lossy) != 1 || lossy) continue;
    for (WORD r = 0; r < key.wRepeatCount && got < size; ++r) buffer[got++] = static_cast<unsigned char>(byte);
  }
  return got;
}

// Whether `handle` is a Winsock socket (Windows calls it a pipe).
bool IsSocket(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_PIPE) return false;
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
  int type = 0;
  int length = sizeof type;
  if (getsockopt(static_cast<SOCKET>(reinterpret_cast<intptr_t>(handle)), SOL_SOCKET, SO_TYPE,
                 reinterpret_cast<char*>(&type), &length) == 0)
    return true;
  WSACleanup();
  return false;
}

struct PendingWrite {
  HANDLE handle;
  std::string bytes;
  bool ok = false;
};

DWORD WINAPI WriteAll(void* argument) {
  PendingWrite* write = static_cast<PendingWrite*>(argument);
  const char* p = write->bytes.data();
  size_t left = write->bytes.size();
  while (left > 0) {
    DWORD n = 0;
    if (!WriteFile(write->handle, p, left > 65536 ? 65536 : static_cast<DWORD>(left), &n, nullptr) || n == 0) return 0;
    p += n;
    left -= n;
  }
  write->ok = true;
  return 0;
}

// A pipe or a console takes a write when its reader does, and Windows gives
// an anonymous pipe no wait with a limit: the write runs on a thread of its
// own, waited for with the limit. One that never ends is left to the exit.
bool WriteHandle(HANDLE handle, const std::string& bytes, DWORD waitMilliseconds) {
  if (g_writeStuck) return false;
  PendingWrite* write = new PendingWrite{handle, bytes};
  HANDLE thread = CreateThread(nullptr, 0, WriteAll, write, 0, nullptr);
  if (thread == nullptr) {
    delete write;
    return false;
  }
  if (WaitForSingleObject(thread, waitMilliseconds) != WAIT_OBJECT_0) {
    CloseHandle(thread);
    g_writeStuck = true;  // the thread still holds `write`
    return false;
  }
  CloseHandle(thread);
  bool ok = write->ok;
  delete write;
  return ok;
}

bool SendAll(SOCKET s, const std::string& bytes, std::chrono::steady_clock::time_point until) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(s, &writable);
    DWORD wait = MillisecondsLeft(until);
    timeval limit = {static_cast<long>(wait / 1000), static_cast<long>(wait % 1000) * 1000};
    if (select(0, nullptr, &writable, nullptr, &limit) != 1) return false;
    // Writable is room for a byte, not for all: the send's own limit keeps a
    // caller who reads nothing from holding the door past the wait.
    DWORD sendLimit = MillisecondsLeft(until) + 1;
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&sendLimit), sizeof sendLimit);
    int chunk = left > 65536 ? 65536 : static_cast<int>(left);
    int n = send(s, p, chunk, 0);
    if (n == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) continue;
    if (n <= 0) return false;  // WSAECONNRESET, WSAETIMEDOUT, ...
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

Status OpenSocketConnection(long handle, Connection& connection) {
  DWORD flags = 0;
  if (handle <= 0 || !GetHandleInformation(reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle)), &flags))
    return Failure("the drop file's socket " + std::to_string(handle) +
                   " is not open in this process (it must be "
                   "inherited from the board)");
  WSADATA data;
  if (int code = WSAStartup(MAKEWORD(2, 2), &data)) return Failure("cannot start Winsock: " + WinsockError(code), code);
  SOCKET s = static_cast<SOCKET>(handle);
  int type = 0;
  int length = sizeof type;
  if (getsockopt(s, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &length) != 0)
    return Failure("the drop file's handle " + std::to_string(handle) + " is not a socket", WSAGetLastError());
  length = sizeof g_savedSendTimeout;
  getsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<char*>(&g_savedSendTimeout), &length);
  connection = Connection{};
  connection.in = connection.out = static_cast<intptr_t>(s);
  connection.socket = true;
  // Not left to the programs the door might start.
  SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  return Done();
}

bool IsOpenTcpSocket(long handle) {
  DWORD flags = 0;
  if (handle <= 0 || !GetHandleInformation(reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle)), &flags))
    return false;
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
  int type = 0;
  int length = sizeof type;
  bool stream =
      getsockopt(static_cast<SOCKET>(handle), SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &length) == 0 &&
      type == SOCK_STREAM;
  // A caller at the other end, not a board's listening socket left open.
  sockaddr_storage peer = {};
  length = sizeof peer;
  stream = stream && getpeername(static_cast<SOCKET>(handle), reinterpret_cast<sockaddr*>(&peer), &length) == 0;
  WSACleanup();
  return stream;
}

bool CallRelayedOnStandardInput() { return false; }

Status ConnectToBoard(const std::string& host, const std::string& port, int waitMilliseconds, Connection& connection) {
  WSADATA data;
  if (int code = WSAStartup(MAKEWORD(2, 2), &data)) return Failure("cannot start Winsock: " + WinsockError(code), code);
  addrinfo hints = {};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (int code = getaddrinfo(host.c_str(), port.c_str(), &hints, &found)) {
    WSACleanup();
    return Failure("no such host: " + WinsockError(code), code);
  }
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
  std::string why = "no address to connect to";
  int error = 0;
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    // Not left to the programs the door might start.
    SOCKET s = WSASocketW(a->ai_family, a->ai_socktype, a->ai_protocol, nullptr, 0,
                          WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) {
      error = WSAGetLastError();
      why = WinsockError(error);
      continue;
    }
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    int done = connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen));
    if (done != 0 && WSAGetLastError() == WSAEWOULDBLOCK) {
      fd_set writable, failed;
      FD_ZERO(&writable);
      FD_ZERO(&failed);
      FD_SET(s, &writable);
      FD_SET(s, &failed);
      DWORD wait = MillisecondsLeft(until);
      timeval limit = {static_cast<long>(wait / 1000), static_cast<long>(wait % 1000) * 1000};
      int ready = select(0, nullptr, &writable, &failed, &limit);
      if (ready == 0) {
        closesocket(s);
        why = "no answer within " + std::to_string(waitMilliseconds / 1000) + " seconds";
        error = WSAETIMEDOUT;
        break;
      }
      int result = 0;
      int length = sizeof result;
      if (ready == SOCKET_ERROR) {
        result = WSAGetLastError();
      } else if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&result), &length) != 0) {
        result = WSAGetLastError();
      }
      done = result == 0 ? 0 : -1;
      WSASetLastError(result);
    }
    if (done == 0) {
      u_long blocking = 0;
      ioctlsocket(s, FIONBIO, &blocking);
      freeaddrinfo(found);
      int length = sizeof g_savedSendTimeout;
      getsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<char*>(&g_savedSendTimeout), &length);
      connection = Connection{};
      connection.in = connection.out = static_cast<intptr_t>(s);
      connection.socket = true;
      connection.owned = true;
      return Done();
    }
    error = WSAGetLastError();
    why = error == WSAECONNREFUSED ? "connection refused (" + WinsockError(error) + ")" : WinsockError(error);
    closesocket(s);
  }
  freeaddrinfo(found);
  WSACleanup();
  return Failure(why, error);
}

std::string DoorUserName() {
  // From the environment: GetUserNameW would bring in a DLL the door does
  // not otherwise need.
  wchar_t name[257];
  DWORD length = GetEnvironmentVariableW(L"USERNAME", name, 257);
  if (length == 0 || length >= 257) return "the door's user";
  int n = WideCharToMultiByte(CP_UTF8, 0, name, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string utf8(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, name, static_cast<int>(length), utf8.data(), n, nullptr, nullptr);
  return utf8;
}

Status OpenLocalConnection(Connection& connection) {
  connection = Connection{};
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE), out = GetStdHandle(STD_OUTPUT_HANDLE);
  connection.in = reinterpret_cast<intptr_t>(in);
  connection.out = reinterpret_cast<intptr_t>(out);
  if (!GetConsoleMode(in, &g_savedInputMode)) return Done();  // redirected: taken as it is
  g_console = in;
  // Keys as they are pressed, not echoed, Ctrl-C among them.
  DWORD raw = g_savedInputMode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT);
  if (!SetConsoleMode(in, raw)) {
    DWORD code = GetLastError();
    return Failure("cannot set the console raw: Windows error " + std::to_string(code), static_cast<int>(code));
  }
  g_raw = true;
  // The screens are code page 437 with ANSI colour sequences, as callers'
  // terminals take them.
  if (GetConsoleMode(out, &g_savedOutputMode)) {
    g_screen = out;
    SetConsoleMode(out, g_savedOutputMode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    g_savedOutputCodePage = GetConsoleOutputCP();
    SetConsoleOutputCP(437);
  }
  SetConsoleCtrlHandler(OnEnd, TRUE);
  connection.terminal = true;
  return Done();
}

Status OpenStdioConnection(Connection& connection) {
  connection = Connection{};
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE), out = GetStdHandle(STD_OUTPUT_HANDLE);
  // The console: keys as they are pressed, as on the local form.
  DWORD mode = 0;
  if (GetConsoleMode(in, &mode)) return OpenLocalConnection(connection);
  // A socket handed over as the standard handles: looked into as a pipe it
  // would look like a hang-up.
  bool inSocket = IsSocket(in), outSocket = IsSocket(out);
  if (inSocket != outSocket)
    return Failure(std::string("standard ") + (inSocket ? "input" : "output") + " is a socket and standard " +
                   (inSocket ? "output" : "input") +
                   " is not: give the door the caller's socket as both, or on "
                   "line 2 of DOOR32.SYS without --stdio");
  if (inSocket) {
    int length = sizeof g_savedSendTimeout;
    getsockopt(Socket(reinterpret_cast<intptr_t>(out)), SOL_SOCKET, SO_SNDTIMEO,
               reinterpret_cast<char*>(&g_savedSendTimeout), &length);
    connection.socket = true;
  }
  connection.in = reinterpret_cast<intptr_t>(in);
  connection.out = reinterpret_cast<intptr_t>(out);
  return Done();
}

namespace {

ReadResult ReceiveSocket(Connection& connection, SOCKET s, unsigned char* buffer, size_t size, int waitMilliseconds,
                         size_t& got, int flags) {
  got = 0;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
  int chunk = size > 65536 ? 65536 : static_cast<int>(size);
  for (;;) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s, &readable);
    DWORD wait = MillisecondsLeft(until);
    timeval limit = {static_cast<long>(wait / 1000), static_cast<long>(wait % 1000) * 1000};
    int ready = select(0, &readable, nullptr, nullptr, &limit);
    if (ready == SOCKET_ERROR) {
      if (connection.failure.empty())
        connection.failure = "cannot wait for the caller's keys: " + WinsockError(WSAGetLastError());
      return ReadResult::Closed;
    }
    if (ready == 0) return ReadResult::TimedOut;
    int n = recv(s, reinterpret_cast<char*>(buffer), chunk, flags);
    if (n == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) continue;
    if (n <= 0) return ReadResult::Closed;  // the caller hung up, WSAECONNRESET, ...
    got = static_cast<size_t>(n);
    return ReadResult::Data;
  }
}

}  // namespace

ReadResult PeekConnection(Connection& connection, unsigned char* buffer, size_t size, int waitMilliseconds,
                          size_t& got) {
  if (!connection.socket) return ReadConnection(connection, buffer, size, waitMilliseconds, got);
  return ReceiveSocket(connection, Socket(connection.in), buffer, size, waitMilliseconds, got, MSG_PEEK);
}

void DiscardConnection(Connection& connection, size_t count) {
  char buffer[4096];
  while (count > 0) {
    int n = recv(Socket(connection.in), buffer, count < sizeof buffer ? static_cast<int>(count) : 4096, 0);
    if (n <= 0) return;
    count -= static_cast<size_t>(n);
  }
}

ReadResult ReadConnection(Connection& connection, unsigned char* buffer, size_t size, int waitMilliseconds,
                          size_t& got) {
  got = 0;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
  DWORD chunk = size > 65536 ? 65536 : static_cast<DWORD>(size);
  if (connection.socket)
    return ReceiveSocket(connection, Socket(connection.in), buffer, size, waitMilliseconds, got, 0);
  HANDLE in = Handle(connection.in);
  if (in == g_console && g_raw) {
    for (;;) {
      DWORD ready = WaitForSingleObject(in, MillisecondsLeft(until));
      if (ready == WAIT_TIMEOUT) return ReadResult::TimedOut;
      if (ready != WAIT_OBJECT_0) return ReadResult::Closed;
      got = ReadConsoleKeys(in, buffer, size);
      if (got > 0) return ReadResult::Data;
    }
  }
  if (GetFileType(in) == FILE_TYPE_PIPE) {
    // An anonymous pipe has no wait: it is looked into until bytes are there.
    for (;;) {
      DWORD available = 0;
      if (!PeekNamedPipe(in, nullptr, 0, nullptr, &available, nullptr)) return ReadResult::Closed;  // writer gone
      if (available > 0) {
        DWORD n = 0;
        if (!ReadFile(in, buffer, available < chunk ? available : chunk, &n, nullptr) || n == 0)
          return ReadResult::Closed;
        got = n;
        return ReadResult::Data;
      }
      DWORD left = MillisecondsLeft(until);
      if (left == 0) return ReadResult::TimedOut;
      Sleep(left < 10 ? left : 10);
    }
  }
  // A file or a device: there is no waiting, only what is there.
  DWORD n = 0;
  if (!ReadFile(in, buffer, chunk, &n, nullptr) || n == 0) return ReadResult::Closed;
  got = n;
  return ReadResult::Data;
}

bool WriteConnection(Connection& connection, const std::string& bytes, int waitMilliseconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
  if (connection.socket) return SendAll(Socket(connection.out), bytes, until);
  return WriteHandle(Handle(connection.out), bytes, static_cast<DWORD>(waitMilliseconds));
}

void CloseConnection(Connection& connection) {
  RestoreConsole();
  if (connection.owned) {
    // What the caller typed after the door's last key is let go first: a
    // close with bytes unread resets the connection, and the board could
    // lose the door's last screen.
    u_long nonBlocking = 1;
    ioctlsocket(Socket(connection.in), FIONBIO, &nonBlocking);
    char buffer[4096];
    while (recv(Socket(connection.in), buffer, sizeof buffer, 0) > 0) {
    }
    closesocket(Socket(connection.in));
  } else if (connection.socket) {
    setsockopt(Socket(connection.out), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&g_savedSendTimeout),
               sizeof g_savedSendTimeout);
  }
  connection = Connection{};
}
