/*
 * Formats the lines of the door's log, appends them to its file and repeats failures on standard
 * error. Call records and failures share one writer, which also reports whether a message landed
 * anywhere. The SysopLog handed to each call carries the path, the node and whether standard error
 * may be used, so it has to be started before any line is written.
 */
#include "qvldoor/sysop_log.h"

#include <iostream>

#include "drive/edit.h"
#include "platform/door_host.h"
#include "platform/tool_files.h"
#include "qvldoor/charset.h"
#include "qvldoor/door.h"
#include "qvldoor/screens.h"

const char kDoorLogName[] = "QVLDOOR.LOG";

namespace {

// The one place the log's file is written: a line added at its end, the
// file made as the drive's QVL.DAT beside it is.
Status AppendToLog(const std::string& path, const std::string& line) {
  return AppendLogLine(path, JoinPath(ParentOf(path), "QVL.DAT"), line);
}

void Write(SysopLog& log, const std::string& text, bool failure, bool& told) {
  std::string line =
      LedgerTimeNow() + (log.node > 0 ? " node " + std::to_string(log.node) : std::string()) + "  " + text + "\r\n";
  Status written = AppendToLog(log.path, line);
  told = written.ok();
  // Where standard error would reach the caller, `told` rests on the file alone.
  if (!log.standardError) return;
  // The flag silences repeats of this complaint only; each failure's own text is still printed
  // below.
  if (!written.ok() && !log.unwritable) {
    log.unwritable = true;
    std::cerr << "qvldoor: the log cannot be written (the call goes on): " << written.message << "\n";
  }
  if (failure) {
    std::cerr << "qvldoor: " << text << "\n";
    told = true;
  }
}

}  // namespace

SysopLog StartSysopLog(const std::string& given, const std::string& driveDir) {
  SysopLog log;
  log.path = given.empty() ? JoinPath(DriveDirectoryName(driveDir), kDoorLogName) : AbsolutePath(given);
  // No connection is at hand here, so an empty one is passed and `standardError` is settled before
  // the first failure.
  CheckStandardError(log, Connection{});
  return log;
}

void CheckStandardError(SysopLog& log, const Connection& connection) {
  log.standardError = !StandardErrorReachesCaller(connection);
}

bool TellSysop(SysopLog& log, const std::string& message) {
  bool told = false;
  Write(log, message, true, told);
  return told;
}

void LogCall(SysopLog& log, const std::string& line) {
  bool told = false;
  Write(log, line, false, told);
}

std::string SysopText(const std::string& cp437) { return ForCaller(ShownText(cp437, 40), Charset::Utf8); }

void LogCallBegins(SysopLog& log, const DropInfo& caller) {
  // Set before the line is written, so that the first line already names the node.
  log.node = caller.node;
  log.began = true;
  // Rounded up: 61 seconds give 2 minutes, 60 give 1 and 0 gives 0.
  long minutes = (caller.secondsLeft + 59) / 60;
  LogCall(log, "call begins: " + SysopText(caller.alias) + " (user " + std::to_string(caller.userRecord) + ", " +
                   SysopText(caller.realName) + "), " + caller.form + ", " + std::to_string(minutes) + " minute" +
                   (minutes == 1 ? "" : "s") + " left");
}

void LogCallEnds(SysopLog& log, int exitCode, SessionEnd ended) {
  const char* how = "quit";
  // The exit code outranks the session's end: a failed call is an error even if the caller also
  // dropped.
  if (exitCode == kDoorMisused || exitCode == kDriveUnusable)
    how = "error";
  else if (ended == SessionEnd::Dropped)
    how = "hang-up";
  else if (ended == SessionEnd::Idle)
    how = "idle";
  else if (ended == SessionEnd::TimeUp)
    how = "time up";
  LogCall(log, std::string("call ends: ") + how + ", exit code " + std::to_string(exitCode));
}
