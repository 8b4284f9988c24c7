#include "platform/fault_injection.h"

#ifdef QUOVALEN_FAULT_INJECTION

#include <cstdlib>

namespace {

long Setting(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? 0 : std::strtol(value, nullptr, 10);
}

}  // namespace

int InjectedFault() {
  static const long failAt = Setting("QVL_FAULT_AT");
  static const int error = static_cast<int>(Setting("QVL_FAULT_ERRNO"));
  static long count = 0;
  return ++count == failAt ? error : 0;
}

#endif
