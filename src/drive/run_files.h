// The drive as the run reads it, for every program that reads it so: the
// run's lock, the two loaders and where the bulletins go.
#pragma once

#include "data/control_file.h"
#include "data/door_table.h"
#include "drive/bulletin_file.h"
#include "drive/check.h"
#include "platform/host_file.h"
#include "text/text.h"

// How long a run waits for an edit of the drive to finish.
constexpr int kDriveLockWaitMilliseconds = 5000;

// Where the drive's directory (the current one) holds the lock file, takes
// its lock for the rest of the run, so that no edit replaces a file while the
// run reads the drive or writes its bulletins. A drive without one runs as it
// is, and none is made. Done, or a stop at ControlOpen: 5 when the lock stays
// taken past the wait or when the drive's two files are left half replaced
// (the next edit finishes the replace; until then the run makes no bulletin of
// a mixed pair).
RunStatus LockDriveForTheRun();

// BulletinDir exactly as stored (all 40 characters), "\", and the file name
// field exactly as stored (all 12): always 53 characters.
Text BulletinPath(const ControlRecord& control, const Text& fileName);

// Whether the control record names one file for both bulletins by DOS's rules
// (case-blind; NUL, no file, aside): the plain bulletin would overwrite the
// colour one. `check` calls it an error and `build` refuses it.
bool BulletinsShareAFile(const ControlRecord& control);
inline constexpr const char kBulletinsShareAFile[] =
    "colour_file and plain_file name the same file: the plain bulletin overwrites the colour one; give each its own "
    "name";

// Opens the control file `name` names, reads its first record into `control`
// and normalises it; the caller closes the file (a failed load leaves it to
// `file`'s owner, whose going lets go of it). Only the fields the program
// interprets are taken (FieldSet::Interpreted): the run reads no other and
// never writes the record back. The file is remembered in `inputs` as the
// run's control file, which no bulletin may be.
RunStatus LoadControl(const Text& name, HostFile& file, ControlRecord& control, RunInputs& inputs);

// Opens the door file `name` names, reads up to 50 records into slots 1, 2, ...
// and normalises the table; the caller closes the file, as for LoadControl.
// As with the control record, only the interpreted fields are taken, and the
// file is remembered in `inputs`.
RunStatus LoadDoors(const Text& name, HostFile& file, DoorTable& table, RunInputs& inputs);
