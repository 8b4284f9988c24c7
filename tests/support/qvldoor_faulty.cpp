// qvldoor as the tests drive it (POSIX, never installed): its own entry,
// killed as by SIGKILL after the pledge step QVL_KILL_AT_STEP names (1 to 5),
// and with a file operation failed as for quovalen_faulty.
#include <csignal>

#include "drive/pledge_steps.h"
#include "qvldoor/entry.h"
#include "support/faulty_host.h"

namespace {

long g_killAt = 0;

void KillAt(PledgeStep step) {
  if (static_cast<long>(step) == g_killAt) std::raise(SIGKILL);  // nothing flushed, no handler run
}

}  // namespace

int main(int argc, char** argv) {
  UseFaultsFromEnvironment();
  g_killAt = SettingFromEnvironment("QVL_KILL_AT_STEP");
  if (g_killAt != 0) SetPledgeStepHook(KillAt);
  return QvldoorMain(argc, argv);
}
