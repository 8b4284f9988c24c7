// What an operation of the tools and the door comes back with: done, or what
// went wrong, in words for the sysop, with the host's error number where the
// host gave one, and a code for the few answers a caller acts on apart from a
// plain failure (the lock busy all the wait, a lock file not there, a wait
// given up, a drive the lock is held on but not repaired), asked as
// `status.IsBusy()`. Only a program's main turns a failure into its message
// and exit code (the door's through its one writer of the sysop's lines,
// which the visit's own failures go through too: the call goes on after
// them). (The nightly run's own failures are DOS error numbers at a check
// site: RunStatus, beside the check sites.)
#pragma once

#include <string>
#include <utility>

enum class StatusCode {
  Ok,
  Failed,      // anything else that went wrong: the message says what
  Busy,        // another program held the lock all the wait
  Missing,     // the file is not there, where that is an answer (a lock file no edit has made)
  Abandoned,   // the program gave up the wait for the lock
  Unrepaired,  // the drive's lock is held, but what a killed edit left could not be repaired, or the drive is refused
};

struct [[nodiscard]] Status {
  StatusCode code = StatusCode::Ok;
  int hostError = 0;    // errno or the Windows error code, 0 when none was given
  std::string message;  // the cause and the fix, naming the file; empty when done

  bool ok() const { return code == StatusCode::Ok; }
  bool IsBusy() const { return code == StatusCode::Busy; }
  bool IsMissing() const { return code == StatusCode::Missing; }
  bool IsAbandoned() const { return code == StatusCode::Abandoned; }
  bool IsUnrepaired() const { return code == StatusCode::Unrepaired; }
};

inline Status Done() { return Status{}; }
inline Status Failure(std::string message, int hostError = 0) {
  return Status{StatusCode::Failed, hostError, std::move(message)};
}
inline Status Failure(StatusCode code, std::string message, int hostError = 0) {
  return Status{code, hostError, std::move(message)};
}
