// The Windows host's standard streams, written through their handles (the C
// runtime's text mode would turn each LF into CR LF).
#include <windows.h>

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

namespace {

void WriteAll(HANDLE h, const char* p, int length) {
  while (length > 0) {
    DWORD done = 0;
    if (!WriteFile(h, p, static_cast<DWORD>(length), &done, nullptr) || done == 0) return;
    p += done;
    length -= static_cast<int>(done);
  }
}

}  // namespace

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
  WriteAll(h, utf8, length);
}

void HostWriteStandardOutput(const char* bytes, int length) { WriteAll(GetStdHandle(STD_OUTPUT_HANDLE), bytes, length); }
