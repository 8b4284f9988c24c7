// The test builds' faults as the environment asks for them.
#include <cstdlib>

#include "support/faulty_host.h"

long SettingFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? 0 : std::strtol(value, nullptr, 10);
}

void UseFaultsFromEnvironment() {
  long failAt = SettingFromEnvironment("QVL_FAULT_AT");
  if (failAt == 0) return;
  // For the rest of the process, as the host's own operations are.
  static FaultyHost faulty(DefaultHostOperations(), failAt,
                           static_cast<int>(SettingFromEnvironment("QVL_FAULT_ERRNO")));
  UseHostOperations(faulty);
}
