// The Windows host's standard streams, written through their handles (the C
// runtime's text mode would turn each LF into CR LF).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "platform/console.h"
#include "platform/host_primitives.h"
#include "platform/windows/wide.h"

void BindConsole() {
  const DWORD streams[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (DWORD stream : streams) {
    HANDLE h = GetStdHandle(stream);
    if (h != nullptr && h != INVALID_HANDLE_VALUE) continue;
    HANDLE null = CreateFileW(L"NUL", stream == STD_INPUT_HANDLE ? GENERIC_READ : GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (null != INVALID_HANDLE_VALUE) SetStdHandle(stream, null);
  }
}

const char kHostLineEnd[] = "\r\n";

int HostWriteSomeTo(StandardStream stream, const char* bytes, int length) {
  HANDLE h = GetStdHandle(stream == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  DWORD done = 0;
  if (!WriteFile(h, bytes, static_cast<DWORD>(length), &done, nullptr)) return 0;
  return static_cast<int>(done);
}

// A console shows the code-page-437 glyphs as the characters they are; a
// redirected standard error gets the same UTF-8 bytes as on POSIX.
void HostWriteConsole(const char* utf8, int length) {
  HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode;
  if (GetConsoleMode(h, &mode)) {
    std::wstring wide = Widen(utf8, length);
    DWORD done;
    WriteConsoleW(h, wide.data(), static_cast<DWORD>(wide.size()), &done, nullptr);
    return;
  }
  WriteAllTo(StandardStream::Error, utf8, length);
}

namespace {

UINT savedOutputCodePage = 0;
DWORD savedOutputMode = 0;
bool outputModeSaved = false;

void RestoreConsole() {
  if (savedOutputCodePage != 0) SetConsoleOutputCP(savedOutputCodePage);
  if (outputModeSaved) SetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), savedOutputMode);
}

}  // namespace

// The C runtime's text mode would turn each LF into CR LF, and a bulletin's
// CR LF into CR CR LF: the streams are binary. A console is switched to UTF-8
// (so that the code-page-437 glyphs show as themselves whatever its own code
// page) and to virtual-terminal processing (so that the colour sequences
// colour).
void UseUtf8Console() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE), err = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  bool console = GetConsoleMode(out, &mode) || GetConsoleMode(err, &mode);
  if (!console) return;
  if (GetConsoleMode(out, &savedOutputMode)) {
    outputModeSaved = true;
    SetConsoleMode(out, savedOutputMode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  }
  savedOutputCodePage = GetConsoleOutputCP();
  SetConsoleOutputCP(CP_UTF8);
  std::atexit(RestoreConsole);
}
