#include "qvltool/set_up.h"

#include "drive/edit.h"
#include "platform/tool_interrupt.h"

namespace {

// The drive's files in `dir`, or the message why they cannot be found.
Outcome Locate(const std::string& dir, DriveFiles& files) {
  Status status = LocateDrive(dir, files);
  return status.ok() ? Going() : Fail(status.message);
}

// The drive's directory as a message names it: as given, and by its whole
// path where that says more (the current directory, a drive's current folder).
std::string DirectoryNamed(const DriveFiles& files) {
  std::string whole = ParentOf(AbsolutePath(files.doors));
  if (files.dir.empty() || files.dir == ".") return "the current directory (" + whole + ")";
  return whole == files.dir ? files.dir : files.dir + " (" + whole + ")";
}

// An edit of the doors where QVL.DAT is missing, with QVL.CTL too or alone.
std::string MissingDoors(const DriveFiles& files) {
  if (!PathExists(files.control))
    return "there is no drive in " + DirectoryNamed(files) + ": QVL.CTL and QVL.DAT are both missing; " +
           StarterDriveFix(files.dir);
  return AbsolutePath(files.doors) + " is missing (" + StarterDriveFix(files.dir) + ")";
}

// A command that edits or reads the doors needs QVL.DAT. Where neither of the
// drive's files is there the directory holds no drive, and nothing is made in
// it, not even the lock file.
Outcome RefuseNoDrive(const DriveFiles& files) {
  if (PathExists(files.doors)) return Going();
  return Fail(MissingDoors(files));
}

// A shared lock, where the drive has one, for a command that reads.
Outcome ReadLock(const DriveFiles& files, FileLock& lock) {
  if (TakeLock(files.lock, false, false, kDefaultLockWaitSeconds * 1000, lock).IsBusy())
    return Fail("another program is editing the drive (" + files.lock + " is locked); try again");
  return Going();
}

// Takes the drive's lock for an edit, or gives back why not.
Outcome BeginDriveEdit(const DriveFiles& files, int waitSeconds, FileLock& lock) {
  // Ctrl-C ends the wait for the lock; the edit, once it holds the lock, is finished.
  EditWaits waits;
  waits.locked = HoldInterrupts;
  std::string note;
  Status begun = BeginEdit(files, waitSeconds, lock, note, waits);
  if (!begun.ok()) return Fail(begun.message);
  if (!note.empty()) Warn(note);
  return Going();
}

// Refuses to replace a drive that is there, unless told to.
Outcome RefuseExisting(const DriveFiles& files, bool force, const std::string& how) {
  if (force) return Going();
  for (const std::string& path : {files.control, files.doors})
    if (PathExists(path))
      return Fail(path + " exists; `" + how + " --force` replaces it (`qvltool dump` first keeps what it holds)");
  return Going();
}

Outcome Located(const std::function<Outcome()>& located) { return located ? located() : Going(); }

}  // namespace

Outcome SetUpDrive(SetUp setUp, const std::string& command, const DriveArguments& arguments,
                   const std::function<Outcome()>& located, DriveAtHand& drive) {
  DriveFiles& files = drive.files;
  switch (setUp) {
    case SetUp::None:
      return Going();
    case SetUp::SharedRead: {
      Outcome s = Locate(arguments.dir, files);
      if (!s.ended()) s = Located(located);
      if (!s.ended()) s = RefuseNoDrive(files);
      if (!s.ended()) s = ReadLock(files, drive.lock);
      return s;
    }
    case SetUp::EditLock: {
      Outcome s = Locate(arguments.dir, files);
      if (!s.ended()) s = Located(located);
      if (!s.ended()) s = RefuseNoDrive(files);
      if (!s.ended()) s = BeginDriveEdit(files, arguments.waitSeconds, drive.lock);
      if (!s.ended()) s = RefuseNoDrive(files);
      return s;
    }
    case SetUp::NewDrive: {
      Outcome s = Locate(arguments.dir, files);
      if (!s.ended()) s = Located(located);
      if (s.ended()) {
        RemoveMadeDirectories(drive.made);
        return s;
      }
      drive.lockWasThere = PathExists(files.lock);
      s = BeginDriveEdit(files, arguments.waitSeconds, drive.lock);
      if (!s.ended()) s = RefuseExisting(files, arguments.force, command);
      if (s.ended()) TakeBackWhereNoDrive(drive);
      return s;
    }
  }
  return Going();
}

void TakeBackWhereNoDrive(DriveAtHand& drive) {
  const DriveFiles& files = drive.files;
  if (PathExists(files.control) || PathExists(files.doors)) return;
  ReleaseLock(drive.lock);
  if (!drive.lockWasThere) (void)RemoveFile(files.lock);
  RemoveMadeDirectories(drive.made);
}
