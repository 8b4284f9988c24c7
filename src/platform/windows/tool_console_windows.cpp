// The Windows console for a tool: binary streams, UTF-8 output and
// virtual-terminal processing, and the arguments as the shell gave them.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "platform/tool_console.h"

// Windows never hands a file the tool opens a standard stream's place: the
// files are opened by handle, and a missing stream stays missing.
void HoldClosedStandardStreams() {}

// The C runtime's wide arguments, split by its own rules (as for main).
struct WideStartupInfo {
  int newMode;
};
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** env, int expand, WideStartupInfo* info);

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = nullptr;
  wchar_t** env = nullptr;
  WideStartupInfo info = {0};
  if (__wgetmainargs(&count, &wide, &env, 0, &info) != 0 || count != argc)
    return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i) {
    int n = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string arg(n > 0 ? static_cast<size_t>(n - 1) : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), n, nullptr, nullptr);
    args.push_back(arg);
  }
  return args;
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
