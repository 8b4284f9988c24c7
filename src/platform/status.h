// What an operation of the tools and the door comes back with: done, or what
// went wrong, in words for the sysop, with the host's error number where the
// host gave one. Only a program's main turns a failure into its message and
// exit code (the door's through its one writer of the sysop's lines, which
// the visit's own failures go through too: the call goes on after them). (The nightly run's own failures are DOS error numbers at a check
// site: RunStatus, beside the check sites.)
#pragma once

#include <string>
#include <utility>

struct [[nodiscard]] Status {
  bool failed = false;
  int hostError = 0;     // errno or the Windows error code, 0 when none was given
  std::string message;   // the cause and the fix, naming the file; empty when done

  bool ok() const { return !failed; }
};

inline Status Done() { return Status{}; }
inline Status Failure(std::string message, int hostError = 0) {
  return Status{true, hostError, std::move(message)};
}
