// The Windows form of the board's side of a door call: Winsock on 127.0.0.1,
// the accepted socket's handle made inheritable and written to DOOR32.SYS,
// qvldoor started with CreateProcessW inheriting handles.
#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <map>
#include <stdexcept>
#include <thread>

#include "support/door_call.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"
#include "support/windows_command.h"

namespace {

// The processes' handles by id, kept until they are waited for.
std::map<int, HANDLE> g_processes;

// DoorCall keeps the caller's socket as an int: Windows' socket handles are
// small kernel handle values.
SOCKET Client(const DoorCall& call) { return static_cast<SOCKET>(call.client); }

void StartWinsock() {
  static bool started = false;
  WSADATA data;
  if (!started && WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup failed");
  started = true;
}

// The board's end of a call, held while the door runs and hung up once it
// has returned, as a board keeps the line through a door: the door's exit
// alone never ends the connection. What the caller typed after the door's
// last key is read first, so that the close is an orderly end and not a
// reset, which would throw away what the door sent and the caller has not
// yet read.
void HoldTheLineUntilTheDoorReturns(SOCKET line, HANDLE process) {
  HANDLE own = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), process, GetCurrentProcess(), &own, SYNCHRONIZE, FALSE, 0)) {
    closesocket(line);
    return;
  }
  std::thread([line, own] {
    WaitForSingleObject(own, INFINITE);
    CloseHandle(own);
    u_long nonBlocking = 1;
    ioctlsocket(line, FIONBIO, &nonBlocking);
    char buffer[4096];
    while (recv(line, buffer, sizeof buffer, 0) > 0) {
    }
    closesocket(line);
  }).detach();
}

}  // namespace

namespace {

// The call, the board's socket handed to the door on line 2 of DOOR32.SYS
// or (`standardHandles`) as its standard input and output, or (`inputOnly`)
// as its standard input alone.
DoorCall Call(const std::string& binary, const std::string& drive, Door32 fields, const std::vector<std::string>& args,
              const std::vector<std::string>& env, bool standardHandles, bool inputOnly) {
  StartWinsock();
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  if (listener == INVALID_SOCKET || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("cannot listen on 127.0.0.1");
  SetHandleInformation(reinterpret_cast<HANDLE>(listener), HANDLE_FLAG_INHERIT, 0);
  SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  SetHandleInformation(reinterpret_cast<HANDLE>(client), HANDLE_FLAG_INHERIT, 0);
  if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("cannot connect");
  SOCKET line = accept(listener, nullptr, nullptr);
  closesocket(listener);
  if (line == INVALID_SOCKET) throw std::runtime_error("cannot accept");
  // The one handle the door is to have, as a board hands it over.
  SetHandleInformation(reinterpret_cast<HANDLE>(line), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  DoorCall call;
  call.client = static_cast<int>(client);
  // On the standard handles the board speaks telnet, not the door.
  if (!standardHandles) SendKeys(call, kClientNegotiation);
  if (fields.handle < 0) fields.handle = static_cast<long>(line);
  // Each node's drop file in a directory of its own, as boards keep them.
  std::string nodeDir = drive + "/NODE" + std::to_string(fields.node);
  CreateDirectoryW(Wide(nodeDir).c_str(), nullptr);
  std::string dropFile = nodeDir + "/DOOR32.SYS";
  WriteFile(dropFile, Door32Text(fields));

  std::wstring program = ProgramPath(binary);
  std::wstring commandLine = Quoted(program);
  for (const std::string& arg : args) commandLine += L" " + Quoted(Wide(arg));
  commandLine += L" " + Quoted(Wide(dropFile));
  std::map<std::string, std::string> extra;
  for (const std::string& e : env) extra[e.substr(0, e.find('='))] = e.substr(e.find('=') + 1);
  std::wstring environment = Environment(extra);
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE null = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                            OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = standardHandles ? reinterpret_cast<HANDLE>(line) : null;
  startup.hStdOutput = standardHandles && !inputOnly ? reinterpret_cast<HANDLE>(line) : null;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process = {};
  BOOL started = FALSE;
  for (int attempt = 0; attempt < 3 && !started; ++attempt) {
    if (attempt > 0) Sleep(100);
    started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                             environment.data(), Wide(drive).c_str(), &startup, &process);
  }
  CloseHandle(null);
  // No later door is to inherit the line.
  SetHandleInformation(reinterpret_cast<HANDLE>(line), HANDLE_FLAG_INHERIT, 0);
  if (!started) {
    closesocket(line);
    throw std::runtime_error("CreateProcessW failed for " + binary);
  }
  HoldTheLineUntilTheDoorReturns(line, process.hProcess);
  CloseHandle(process.hThread);
  call.pid = static_cast<int>(process.dwProcessId);
  g_processes[call.pid] = process.hProcess;
  return call;
}

}  // namespace

DoorCall StartCall(const std::string& binary, const std::string& drive, Door32 fields,
                   const std::vector<std::string>& args, const std::vector<std::string>& env) {
  return Call(binary, drive, fields, args, env, false, false);
}

DoorCall StartCallOnStandardHandles(const std::string& binary, const std::string& drive, Door32 fields,
                                    const std::vector<std::string>& args, bool inputOnly) {
  return Call(binary, drive, fields, args, {}, true, inputOnly);
}

void SendKeys(const DoorCall& call, const std::string& keys) {
  const char* p = keys.data();
  size_t left = keys.size();
  while (left > 0) {
    int n = send(Client(call), p, left > 65536 ? 65536 : static_cast<int>(left), 0);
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
    long long left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(Client(call), &readable);
    timeval limit = {static_cast<long>(left / 1000), static_cast<long>(left % 1000) * 1000};
    if (select(0, &readable, nullptr, nullptr, &limit) <= 0) continue;
    char buffer[65536];
    int n = recv(Client(call), buffer, sizeof buffer, 0);
    // A reset is no end of the call: what was sent before it may be lost.
    if (n <= 0) return until.empty() && n == 0;
    got.append(buffer, static_cast<size_t>(n));
  }
}

void HangUp(DoorCall& call, bool reset) {
  if (reset) {
    linger abort = {1, 0};
    setsockopt(Client(call), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort);
  }
  closesocket(Client(call));
  call.client = -1;
}

int WaitForDoor(const DoorCall& call, int seconds) {
  HANDLE process = g_processes.at(call.pid);
  int code = -1;
  if (WaitForSingleObject(process, static_cast<DWORD>(seconds) * 1000) == WAIT_OBJECT_0) {
    DWORD exit = 0;
    GetExitCodeProcess(process, &exit);
    code = static_cast<int>(exit);
  } else {
    TerminateProcess(process, 1);
    WaitForSingleObject(process, INFINITE);
  }
  CloseHandle(process);
  g_processes.erase(call.pid);
  return code;
}
