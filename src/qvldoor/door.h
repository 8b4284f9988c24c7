// The caller's visit, from the bulletin to the goodbye: the menu, the pledge
// dialogue and the caller's own pledges.
#pragma once

#include <string>

#include "drive/drive_files.h"
#include "qvldoor/drop_file.h"
#include "qvldoor/session.h"
#include "qvldoor/sysop_log.h"

struct DoorOptions {
  unsigned largestPledge = 100;  // dollars, per pledge
  int pledgesPerCall = 3;
  int idleSeconds = 300;
  int lockWaitSeconds = 10;
};

// Exit codes of the door.
constexpr int kSessionOver = 0;
constexpr int kDoorMisused = 2;  // options, drop file or connection
// QVL.CTL or QVL.DAT could not be read, or a pledge could not be recorded
// for a drive that cannot be changed (the call goes on then).
constexpr int kDriveUnusable = 3;
constexpr int kPledgeStepFailed = 4;  // a pledge is recorded, but a step after it failed (said on standard error)

// How long an error that ends the call stays up when the caller presses no
// key: the board clears the screen the moment the door returns.
constexpr int kErrorShownMilliseconds = 10000;

// The drive's directory `dir` as the sysop's messages name it: absolute, and
// without the "/." that a path ending in "." would keep.
std::string DriveDirectoryName(const std::string& dir);

// Runs the visit on the started session, in the drive's directory (the
// current one); an exit code. The pledges and the failures go to `log`.
int RunVisit(Session& session, const DropInfo& caller, const DriveFiles& files, const DoorOptions& options,
             SysopLog& log);

// The screen of a drive that cannot be used before the visit begins (its
// directory, its files): the caller has a key or a few seconds to read it.
void ShowDriveUnusable(Session& session, bool ansi, bool sysopTold);
