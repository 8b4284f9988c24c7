// qvldoor as the tests drive it (POSIX, never installed): its own entry,
// killed as by SIGKILL right after the operation that completes the pledge
// step QVL_KILL_AT_STEP names (1 to 5), and with a file operation failed as
// for quovalen_faulty.
#include <csignal>
#include <cstdlib>

#include "qvldoor/entry.h"
#include "support/faulty_host.h"
#include "support/pledge_kills.h"

namespace {

void Die() {
  std::raise(SIGKILL);  // nothing flushed, no handler run
  std::_Exit(137);      // as a shell reports a SIGKILL, should the signal not end it
}

}  // namespace

int main(int argc, char** argv) {
  UseFaultsFromEnvironment();
  UseKillAtStep(SettingFromEnvironment("QVL_KILL_AT_STEP"), Die);
  return QvldoorMain(argc, argv);
}
