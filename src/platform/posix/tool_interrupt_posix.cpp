// The POSIX host: SIGINT, which runs on the tool's one thread, so a plain
// flag says whether an edit has begun.
#include "platform/tool_interrupt.h"

#include <signal.h>
#include <string.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t held = 0;
const char* interruptedLine = "";

void OnInterrupt(int) {
  if (held) return;
  ssize_t written = write(STDERR_FILENO, interruptedLine, strlen(interruptedLine));
  (void)written;  // ending either way
  _exit(kToolInterruptedExitCode);
}

}  // namespace

void EndOnInterrupt(const char* line) {
  interruptedLine = line;
  struct sigaction inherited;
  if (sigaction(SIGINT, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) return;
  struct sigaction action = {};  // zeroed: an empty mask
  action.sa_handler = OnInterrupt;
  action.sa_flags = SA_RESTART;  // a held Ctrl-C interrupts no read or write of the edit
  sigaction(SIGINT, &action, nullptr);
}

void HoldInterrupts() { held = 1; }
