// The programs under test, as the build names them.
#include "support/run_binary.h"

#include "support/temp_dir.h"

std::string QuovalenBinary() { return QUOVALEN_BINARY; }
std::string QuovalenFaultyBinary() { return QUOVALEN_FAULTY_BINARY; }
std::string QvltoolBinary() { return QVLTOOL_BINARY; }

RunResult RunQvltool(const std::string& dir, std::vector<std::string> args) {
  RunOptions options;
  options.args = std::move(args);
  return RunProgram(QvltoolBinary(), dir, options);
}

std::string RenderUnavailable() {
  // Without its library render says so before it looks at the bulletin, so a
  // missing one tells the two apart.
  TempDir dir;
  RunResult result = RunQvltool(dir.path(), {"render", "missing.ans", "-o", "missing.png"});
  return result.err.find("missing.ans") == std::string::npos ? result.err : "";
}
