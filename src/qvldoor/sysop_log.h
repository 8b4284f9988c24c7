// The sysop's log of the door's calls: a line when a call begins and when it
// ends (how, and the exit code), one for each pledge, and one for each
// failure with its cause and fix. It is the one writer of the sysop's lines:
// a failure goes to standard error too where that reaches the sysop, never
// to the caller's screen (some boards give a door their caller's
// pseudo-terminal as standard error). A log that cannot be written never
// stops a call or a pledge.
#pragma once

#include <string>

#include "platform/connection.h"
#include "qvldoor/drop_file.h"
#include "qvldoor/session.h"

// The log's name in the drive's directory, where it is unless --log names
// another file.
extern const char kDoorLogName[];

struct SysopLog {
  std::string path;            // absolute: the door changes to the drive's directory
  bool standardError = false;  // standard error reaches the sysop, not the caller
  long node = 0;               // named in each line once the drop file is read
  bool began = false;          // the call's first line is written: its last is owed
  bool unwritable = false;     // said once on standard error
};

// The log at `given` (--log), or in the drive's directory `driveDir`.
SysopLog StartSysopLog(const std::string& given, const std::string& driveDir);
// Standard error is the sysop's unless it is the caller's screen or line
// (once the connection is open, checked against it too).
void CheckStandardError(SysopLog& log, const Connection& connection);

// A failure, with its cause and fix: in the log, and on standard error where
// that reaches the sysop. Whether either took it (the caller is told that the
// sysop is told only then).
bool TellSysop(SysopLog& log, const std::string& message);
// A line of the call's record: in the log only.
void LogCall(SysopLog& log, const std::string& line);

// The call's first line: node, caller (alias, user record, real name), the
// drop file and the time left.
void LogCallBegins(SysopLog& log, const DropInfo& caller);
// The call's last line: quit, hang-up, idle, time up or error, and the exit
// code. `ended` is how the session ended (None where it ran to a quit or
// never began).
void LogCallEnds(SysopLog& log, int exitCode, SessionEnd ended);

// A code-page-437 text from the drop file or a record as the log and
// standard error show it: UTF-8, control characters as blanks.
std::string SysopText(const std::string& cp437);
