// How the run ends when a file operation fails: its report written to
// standard output and the process ended with the DOS error number as its exit
// code.
#pragma once

// What EndRun throws instead of ending the process, in builds that host the
// whole run inside another program (QUOVALEN_IN_PROCESS: the fuzz harness).
struct RunStopped {
  int code;
};

// Writes the `length` bytes of `report` to standard output and ends the
// program with `code` as exit code; in-process builds throw, writing nothing.
[[noreturn]] void EndRun(int code, const char* report, int length);
