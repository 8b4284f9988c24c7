// The Windows form of starting the program under test: CreateProcessW with
// pipes for both output streams, read on threads of their own, and for input
// when asked, fed from one.
#include <windows.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/run_binary.h"
#include "support/windows_command.h"

std::vector<std::string> TargetCommand(const std::string& binary) { return {binary}; }

bool WaitForPipeWrite(int) { return false; }

// The first call only measures. Given an explicit length, MultiByteToWideChar counts no ending
// NUL, so `n` is exactly the size of the result. Empty text returns early because the call fails
// for a length of 0.
std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

std::wstring ProgramPath(const std::string& path) {
  std::string windows = path;
  // Only a path from the root gets the drive: "/tmp/a" becomes "Z:\tmp\a", while "C:/a" just has
  // its slash turned.
  if (!windows.empty() && windows[0] == '/') windows = "Z:" + windows;
  for (char& c : windows)
    if (c == '/') c = '\\';
  return Wide(windows);
}

// Backslashes are counted and held back until the character after them is known, for they are
// special only before a quote. A run of n before a quote becomes 2n + 1, so one backslash and a
// quote come out as three backslashes and the quote.
std::wstring Quoted(const std::wstring& arg) {
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  // The closing quote comes next, so a run at the end is doubled; otherwise its last backslash
  // would escape that quote.
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

namespace {

// Runs until a read fails or gives nothing; on a pipe it fails once every write end is closed and
// the rest has been read.
void ReadAll(HANDLE pipe, std::string* into) {
  char buffer[4096];
  DWORD n;
  while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) into->append(buffer, n);
}

// Stops early when the reading end is gone: the write fails and the remaining bytes are dropped.
void Feed(HANDLE pipe, const std::string* bytes) {
  const char* p = bytes->data();
  size_t left = bytes->size();
  DWORD n = 0;
  while (left > 0 && WriteFile(pipe, p, static_cast<DWORD>(left), &n, nullptr) && n > 0) {
    p += n;
    left -= n;
  }
}

}  // namespace

std::wstring Environment(const std::map<std::string, std::string>& extra) {
  std::wstring block;
  wchar_t* inherited = GetEnvironmentStringsW();
  // Each entry is copied with its NUL, but not the empty entry that ends the inherited block:
  // `extra` has to come before the end, which the return adds.
  for (const wchar_t* p = inherited; *p != L'\0'; p += wcslen(p) + 1) block.append(p, wcslen(p) + 1);
  FreeEnvironmentStringsW(inherited);
  for (const auto& [key, value] : extra) block += Wide(key + "=" + value) + L'\0';
  return block + L'\0';
}

RunResult RunProgram(const std::string& binary, const std::string& dir, const RunOptions& options) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE outRead, outWrite, errRead, errWrite;
  if (!CreatePipe(&outRead, &outWrite, &inherit, 0) || !CreatePipe(&errRead, &errWrite, &inherit, 0))
    throw std::runtime_error("CreatePipe failed");
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  HANDLE null =
      CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  HANDLE inRead = nullptr, inWrite = nullptr;
  if (options.pipeInput) {
    if (!CreatePipe(&inRead, &inWrite, &inherit, 0)) throw std::runtime_error("CreatePipe failed");
    // A program that inherited the write end of its own input would keep it open and never see
    // that input end.
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
  }

  std::wstring program = ProgramPath(binary);
  std::wstring commandLine = Quoted(program);
  for (const std::string& arg : options.args) commandLine += L" " + Quoted(Wide(arg));
  std::wstring environment = Environment(options.env);
  std::wstring directory = Wide(dir);

  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = options.pipeInput ? inRead : null;
  // With no handle given, the pipe still exists; its write end is closed below and the reader ends
  // with empty text.
  startup.hStdOutput = options.closeStdout ? nullptr : outWrite;
  startup.hStdError = options.closeStderr ? nullptr : errWrite;
  PROCESS_INFORMATION process = {};
  // Wine, busy ending the previous process, now and then fails a start: a
  // second try after a moment starts it.
  BOOL started = FALSE;
  DWORD why = 0;
  for (int attempt = 0; attempt < 3 && !started; ++attempt) {
    if (attempt > 0) Sleep(100);
    started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                             environment.data(), directory.c_str(), &startup, &process);
    if (!started) why = GetLastError();
  }
  // Once these copies are closed, the program's own are what keeps the pipes open: the readers
  // finish when it ends, and a blocked feeder fails instead of waiting for ever.
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  CloseHandle(null);
  if (inRead != nullptr) CloseHandle(inRead);
  if (!started) {
    if (inWrite != nullptr) CloseHandle(inWrite);
    CloseHandle(outRead);
    CloseHandle(errRead);
    throw std::runtime_error("CreateProcessW failed for " + binary + " (error " + std::to_string(why) + ")");
  }
  RunResult result;
  std::thread outReader(ReadAll, outRead, &result.out), errReader(ReadAll, errRead, &result.err);
  std::thread feeder;
  if (inWrite != nullptr) {
    feeder = std::thread([&] {
      Feed(inWrite, &options.input);
      if (!options.holdInput) {
        CloseHandle(inWrite);
        inWrite = nullptr;
      }
    });
  }
  // Runs on this thread before the wait, so its time does not count towards the 20 seconds.
  if (options.whileRunning) options.whileRunning(static_cast<int>(process.dwProcessId));
  if (WaitForSingleObject(process.hProcess, 20000) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 1);  // a hang is a failure of its own
    result.timedOut = true;
    // TerminateProcess only asks for the end; the exit code is final after this wait.
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  // The feeder may set `inWrite` to null, so it is joined before the handle is looked at. What is
  // still open then is input held on purpose.
  if (feeder.joinable()) feeder.join();
  if (inWrite != nullptr) CloseHandle(inWrite);
  outReader.join();
  errReader.join();
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  result.exitCode = static_cast<int>(code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  CloseHandle(outRead);
  CloseHandle(errRead);
  return result;
}

bool MayWriteTheRoot() { return true; }

std::string HostPathText(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}
