// The programs under test, as the build names them.
#include "support/run_binary.h"

std::string QuovalenBinary() { return QUOVALEN_BINARY; }
std::string QuovalenFaultyBinary() { return QUOVALEN_FAULTY_BINARY; }
std::string QvltoolBinary() { return QVLTOOL_BINARY; }

RunResult RunQvltool(const std::string& dir, std::vector<std::string> args) {
  RunOptions options;
  options.args = std::move(args);
  return RunProgram(QvltoolBinary(), dir, options);
}
