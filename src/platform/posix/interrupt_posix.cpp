#include "platform/interrupt.h"

#include <signal.h>
#include <unistd.h>

namespace {

void OnInterrupt(int) { _exit(kInterruptedExitCode); }

}  // namespace

void InstallInterruptHandler() {
  struct sigaction action = {};  // zeroed: an empty mask and no flags
  // A Ctrl-C that the parent set to be ignored (a background job, nohup)
  // stays ignored, as Unix programs leave it.
  struct sigaction inherited;
  if (sigaction(SIGINT, nullptr, &inherited) != 0 || inherited.sa_handler != SIG_IGN) {
    action.sa_handler = OnInterrupt;
    sigaction(SIGINT, &action, nullptr);
  }
  action.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &action, nullptr);
  // Past a file-size limit a write fails with EFBIG (disk full) instead.
  sigaction(SIGXFSZ, &action, nullptr);
}
