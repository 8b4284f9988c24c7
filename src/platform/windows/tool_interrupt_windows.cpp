// The Windows host: Ctrl-C and Ctrl-Break come to a handler on a thread of
// their own, so the tool's thread and the handler agree through one state:
// whichever comes first, the end or the hold, excludes the other.
#include "platform/tool_interrupt.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

enum State { Running, Held, Ending };
std::atomic<int> state{Running};
const char* interruptedLine = "";

BOOL WINAPI OnControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  int expected = Running;
  if (!state.compare_exchange_strong(expected, Ending)) return TRUE;  // the edit has begun: it finishes
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), interruptedLine, static_cast<DWORD>(std::strlen(interruptedLine)), &written,
            nullptr);
  // exit, not ExitProcess: the console's code page and mode are put back.
  std::exit(kToolInterruptedExitCode);
}

}  // namespace

void EndOnInterrupt(const char* line) {
  interruptedLine = line;
  SetConsoleCtrlHandler(OnControl, TRUE);
}

void HoldInterrupts() {
  int expected = Running;
  if (!state.compare_exchange_strong(expected, Held) && expected == Ending) Sleep(INFINITE);  // the tool is ending
}
