// What a qvltool command needs of its drive before its body runs, made ready
// once by the dispatch as the command's row of the subcommand table says: the
// drive's files found, and the lock taken, shared or for an edit.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "drive/drive_files.h"
#include "drive/edit.h"
#include "platform/tool_files.h"
#include "qvltool/command.h"

enum class SetUp {
  // Nothing of a drive: the command looks at what it is given itself.
  None,
  // A command that reads a drive: its files found, QVL.DAT there, and the
  // lock shared, where the drive has one, so that what is read is what one
  // edit left. Only another program's edit under way refuses it.
  SharedRead,
  // An edit of the doors: the files found, QVL.DAT there (looked for before
  // the lock is taken, which would make QVL.LCK where there is no drive, and
  // again under it), the lock held and the drive repaired.
  EditLock,
  // A drive written whole (init, build): the files found, the lock held and
  // the drive repaired, and no drive there unless --force. Where the command
  // fails and no drive came of it, what it made (the lock file, init's
  // directories) is taken away again.
  NewDrive,
};

// What the set-up is asked for, from the command's options and arguments.
struct DriveArguments {
  std::string dir = ".";
  int waitSeconds = kDefaultLockWaitSeconds;
  bool force = false;  // NewDrive: replace a drive that is there
};

// The drive as the set-up has it ready for the command's body.
struct DriveAtHand {
  DriveFiles files;
  FileLock lock;                  // shared or the edit's; held until the tool ends
  bool lockWasThere = false;      // NewDrive: QVL.LCK was there before the set-up
  std::vector<std::string> made;  // the directories made for the drive (init), outermost first
};

// Makes the drive ready for `command` ("qvltool init", as a message names it)
// as `setUp` says; `located` is the command's own check once the drive's files
// are found, before anything else is done with them. A set-up that fails
// gives back why, and on NewDrive has taken back what was made.
Outcome SetUpDrive(SetUp setUp, const std::string& command, const DriveArguments& arguments,
                   const std::function<Outcome()>& located, DriveAtHand& drive);

// What a NewDrive command that failed leaves: nothing of its own where no
// drive came of it.
void TakeBackWhereNoDrive(DriveAtHand& drive);
