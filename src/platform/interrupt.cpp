#include "platform/interrupt.h"

#include <signal.h>
#include <unistd.h>

namespace {

void OnInterrupt(int) { _exit(kInterruptedExitCode); }

}  // namespace

void InstallInterruptHandler() {
  struct sigaction action = {};  // zeroed: an empty mask and no flags
  action.sa_handler = OnInterrupt;
  sigaction(SIGINT, &action, nullptr);
  action.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &action, nullptr);
}
