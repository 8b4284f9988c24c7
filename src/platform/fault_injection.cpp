/*
 * Settings are read from the environment once, at first use, and then steer both hooks for the
 * rest of the process.
 */
#include "platform/fault_injection.h"

#ifdef QUOVALEN_FAULT_INJECTION

#include <csignal>
#include <cstdlib>

namespace {

// Unset or non-numeric text gives 0, which matches no step and no operation, since both count from
// 1.
long Setting(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? 0 : std::strtol(value, nullptr, 10);
}

}  // namespace

void StepReached(PledgeStep step) {
  static const long killAt = Setting("QVL_KILL_AT_STEP");
  if (killAt != static_cast<long>(step)) return;
#ifdef SIGKILL
  std::raise(SIGKILL);
#else
  std::_Exit(137);  // as abrupt: nothing flushed, no handler run
#endif
}

int InjectedFault() {
  static const long failAt = Setting("QVL_FAULT_AT");
  static const int error = static_cast<int>(Setting("QVL_FAULT_ERRNO"));
  static long count = 0;
  // With QVL_FAULT_AT=3, calls 1 and 2 return 0, call 3 the error, and later calls 0 again.
  return ++count == failAt ? error : 0;
}

#endif
