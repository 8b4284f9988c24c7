#include "qvltool/set_up.h"

#include "platform/tool_interrupt.h"

namespace {

// The drive's files in `dir`, or the message why they cannot be found.
Step Locate(const std::string& dir, DriveFiles& files) {
  Status status = LocateDrive(dir, files);
  return status.ok() ? Going() : Stopping(status.message);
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
    return "there is no drive in " + DirectoryNamed(files) +
           ": QVL.CTL and QVL.DAT are both missing; `qvltool init" +
           (files.dir.empty() || files.dir == "." ? std::string() : " " + files.dir) + "` writes a starter drive";
  return AbsolutePath(files.doors) + " is missing (`qvltool init` writes a starter drive)";
}

// A command that edits or reads the doors needs QVL.DAT. Where neither of the
// drive's files is there the directory holds no drive, and nothing is made in
// it, not even the lock file.
Step RefuseNoDrive(const DriveFiles& files) {
  if (PathExists(files.doors)) return Going();
  return Stopping(MissingDoors(files));
}

// A shared lock, where the drive has one, for a command that reads.
Step ReadLock(const DriveFiles& files, FileLock& lock) {
  if (TakeLock(files.lock, false, false, kDefaultLockWaitSeconds * 1000, lock).result == LockResult::Busy)
    return Stopping("another program is editing the drive (" + files.lock + " is locked); try again");
  return Going();
}

// Takes the drive's lock for an edit, or says why not.
Step BeginDriveEdit(const DriveFiles& files, int waitSeconds, FileLock& lock) {
  // Ctrl-C ends the wait for the lock; the edit, once it holds the lock, is finished.
  EditWaits waits;
  waits.locked = HoldInterrupts;
  EditBegun begun = BeginEdit(files, waitSeconds, lock, waits);
  return begun.ready() ? Going() : Stopping(begun.status.message);
}

// Refuses to replace a drive that is there, unless told to.
Step RefuseExisting(const DriveFiles& files, bool force, const std::string& how) {
  if (force) return Going();
  for (const std::string& path : {files.control, files.doors})
    if (PathExists(path))
      return Stopping(path + " exists; `" + how + " --force` replaces it (`qvltool dump` first keeps what it holds)");
  return Going();
}

Step Located(const std::function<Step()>& located) { return located ? located() : Going(); }

}  // namespace

Step SetUpDrive(SetUp setUp, const std::string& command, const DriveArguments& arguments,
                const std::function<Step()>& located, DriveAtHand& drive) {
  DriveFiles& files = drive.files;
  switch (setUp) {
    case SetUp::None:
      return Going();
    case SetUp::SharedRead: {
      Step s = Locate(arguments.dir, files);
      if (!s.failed) s = Located(located);
      if (!s.failed) s = RefuseNoDrive(files);
      if (!s.failed) s = ReadLock(files, drive.lock);
      return s;
    }
    case SetUp::EditLock: {
      Step s = Locate(arguments.dir, files);
      if (!s.failed) s = Located(located);
      if (!s.failed) s = RefuseNoDrive(files);
      if (!s.failed) s = BeginDriveEdit(files, arguments.waitSeconds, drive.lock);
      if (!s.failed) s = RefuseNoDrive(files);
      return s;
    }
    case SetUp::NewDrive: {
      Step s = Locate(arguments.dir, files);
      if (!s.failed) s = Located(located);
      if (s.failed) {
        RemoveMadeDirectories(drive.made);
        return s;
      }
      drive.lockWasThere = PathExists(files.lock);
      s = BeginDriveEdit(files, arguments.waitSeconds, drive.lock);
      if (!s.failed) s = RefuseExisting(files, arguments.force, command);
      if (s.failed) TakeBackWhereNoDrive(drive);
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
