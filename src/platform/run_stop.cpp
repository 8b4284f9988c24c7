#include "platform/run_stop.h"

#include <cstdlib>

#include "platform/host_primitives.h"

void EndRun(int code, const char* report, int length) {
#ifdef QUOVALEN_IN_PROCESS
  (void)report;
  (void)length;
  throw RunStopped{code};
#else
  // The console has no buffer of its own to flush: every line went out whole.
  // If the report cannot be written, the exit code still tells.
  WriteAllTo(StandardStream::Output, report, length);
  std::_Exit(code);
#endif
}
