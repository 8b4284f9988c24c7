// The Windows host: Ctrl-C and Ctrl-Break end the run with 255 and no report.
#include "platform/interrupt.h"

#include <windows.h>

namespace {

BOOL WINAPI OnControl(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) ExitProcess(kInterruptedExitCode);
  return FALSE;
}

}  // namespace

void InstallInterruptHandler() { SetConsoleCtrlHandler(OnControl, TRUE); }
