// quovalen as the tests drive it (never installed): its own entry, with the
// N-th file operation failed as QVL_FAULT_AT and QVL_FAULT_ERRNO ask.
#include "quovalen/entry.h"
#include "support/faulty_host.h"

int main(int argc, char** argv) {
  UseFaultsFromEnvironment();
  return QuovalenMain(argc, argv);
}
