// Runs the real program as a child process in a directory and collects all it
// writes on standard output and standard error, and how it ended.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

struct RunResult {
  int exitCode = -1;  // -1 when it ended by a signal
  int signal = 0;
  bool timedOut = false;  // killed after 20 seconds without output or end
  std::string out;        // standard output
  std::string err;        // standard error: the console
};

struct RunOptions {
  std::vector<std::string> args;
  std::map<std::string, std::string> env;  // added to an otherwise empty environment
  // Standard input: the null device, or a pipe that gives `input` and then
  // ends (or, with holdInput, stays open until the program ends).
  bool pipeInput = false;
  std::string input;
  bool holdInput = false;
  bool closeStdout = false;
  bool closeStderr = false;
  bool breakStderr = false;  // a pipe with no reader: a write to it raises SIGPIPE
  // The console pipe is full before the program starts, so its first console
  // line blocks until whileRunning returns; the filler is not in `err`.
  bool fillStderr = false;
  bool ignoreSigint = false;     // SIGINT set to ignored, as for a background job
  long long fileSizeLimit = -1;  // RLIMIT_FSIZE in bytes, as `ulimit -f` sets it
  int uid = -1;                  // run as this user and group (the caller is root)
  int gid = -1;
  std::vector<int> groups;  // and these supplementary groups (none when empty)
  // `binary` is a program of this host (strace, say), never run under the
  // emulator of a cross build.
  bool hostProgram = false;
  // Called with the child's pid while it runs; the run is then waited for.
  std::function<void(int pid)> whileRunning;
};

// Waits up to ten seconds until the process is blocked writing to a full
// pipe; whether it got there.
bool WaitForPipeWrite(int pid);

RunResult RunProgram(const std::string& binary, const std::string& dir, const RunOptions& options = {});

// Why /usr/bin/strace cannot trace a program here (not installed, no
// ptrace), or "" when it can: a test that needs it skips with the reason.
std::string WhyStraceCannotTrace();

// A relative path as this host's tools print it: `/` between components on
// POSIX, `\` on Windows.
std::string HostPathText(std::string path);

// Whether the tests' user may make files in the root directory: root on
// POSIX; under wine C:\ is a folder of the prefix, the user's own.
bool MayWriteTheRoot();

// The command that runs a program of the build: the program itself, or in a
// cross build the emulator and its options, then the program.
std::vector<std::string> TargetCommand(const std::string& binary);

// The path of the quovalen binary under test.
std::string QuovalenBinary();
// The same program built to fail its N-th file operation with host error E
// when QVL_FAULT_AT=N and QVL_FAULT_ERRNO=E are set.
std::string QuovalenFaultyBinary();
// The path of the qvltool binary under test (empty where it is not built).
std::string QvltoolBinary();

// qvltool with `args`, run in `dir`.
RunResult RunQvltool(const std::string& dir, std::vector<std::string> args);
// Empty where qvltool's render can draw here, else the one line it says
// instead (no libansilove for this host).
std::string RenderUnavailable();
