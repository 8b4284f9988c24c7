#include "platform/interrupt.h"

#include <signal.h>
#include <unistd.h>

namespace {

void OnInterrupt(int) { _exit(kInterruptedExitCode); }

}  // namespace

void InstallInterruptHandler() {
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  action.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &action, nullptr);
}
