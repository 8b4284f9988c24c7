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
