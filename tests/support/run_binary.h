// Runs the real program as a child process in a directory and collects all it
// writes on standard output and standard error, and how it ended.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

struct RunResult {
  int exitCode = -1;    // -1 when it ended by a signal
  int signal = 0;
  std::string out;      // standard output
  std::string err;      // standard error: the console
};

struct RunOptions {
  std::vector<std::string> args;
  std::map<std::string, std::string> env;  // added to an otherwise empty environment
  bool closeStderr = false;
  // Called with the child's pid while it runs; the run is then waited for.
  std::function<void(int pid)> whileRunning;
};

RunResult RunProgram(const std::string& binary, const std::string& dir, const RunOptions& options = {});

// The path of the quovalen binary under test.
std::string QuovalenBinary();
// The same program built to fail its N-th file operation with host error E
// when QVL_FAULT_AT=N and QVL_FAULT_ERRNO=E are set.
std::string QuovalenFaultyBinary();
