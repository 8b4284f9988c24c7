/*
 * Holds off edits of the drive, then reads its control record and door table from disk into
 * memory. The lock has to be taken before the loaders run, or an edit could replace a file between
 * the two reads. Each loader decodes raw fixed-size records and normalises the result at the end,
 * and a failed step returns at once with its check site and DOS code.
 */
#include "drive/run_files.h"

#include "drive/drive_names.h"
#include "platform/dos_path.h"
#include "platform/host_primitives.h"

RunStatus LockDriveForTheRun() {
  bool locked = false;
  if (int code = HostLockDrive(kDriveLockName, kDriveLockWaitMilliseconds, locked))
    return StopAt(CheckSite::ControlOpen, code);
  // Under the lock no edit is at work, so a journal found here is a replace left unfinished, not
  // one in progress.
  if (locked && HostNameExists(kDriveJournalName)) return StopAt(CheckSite::ControlOpen, kDosAccessDenied);
  return RunDone();
}

Text BulletinPath(const ControlRecord& control, const Text& fileName) {
  // The directory's trailing blanks stay in; the path mapping drops them, so an all-blank
  // directory leaves just the file name, relative and not at the root.
  Text path = control.BulletinDir;
  AppendBytes(path, "\\", 1);
  Append(path, fileName);
  return path;
}

RunStatus LoadControl(const Text& name, HostFile& file, ControlRecord& control, RunInputs& inputs) {
  if (int code = OpenInputFile(name, file, inputs.control)) [[unlikely]]
    return StopAt(CheckSite::ControlOpen, code);
  unsigned char record[kControlRecordSize];
  // One record; whatever follows it is not read.
  if (int code = ReadRecord(file, record, kControlRecordSize)) [[unlikely]]
    return StopAt(CheckSite::ControlRead, code);
  DecodeControl(record, control, FieldSet::Interpreted);
  NormaliseControl(control, FieldSet::Interpreted);
  return RunDone();
}

RunStatus LoadDoors(const Text& name, HostFile& file, DoorTable& table, RunInputs& inputs) {
  if (int code = OpenInputFile(name, file, inputs.doors)) [[unlikely]]
    return StopAt(CheckSite::DoorsOpen, code);
  unsigned char record[kDoorRecordSize];
  int n = 0;
  for (;;) {
    ++n;
    if (int code = ReadRecord(file, record, kDoorRecordSize)) [[unlikely]]
      return StopAt(CheckSite::DoorsRead, code);
    DecodeDoor(record, table.Slot[n - 1], FieldSet::Interpreted);
    // Leaving before the end test keeps n from passing kDoorSlots, so Slot[n - 1] stays inside the
    // table.
    if (n == kDoorSlots) break;  // whatever follows the 50th record is ignored
    bool atEnd = false;
    if (int code = TestEndOfFile(file, atEnd)) [[unlikely]]
      return StopAt(CheckSite::DoorsEndOfFile, code);
    if (atEnd) break;
  }
  NormaliseDoors(table, FieldSet::Interpreted);
  return RunDone();
}

bool BulletinsShareAFile(const ControlRecord& control) {
  ControlRecord padded = control;
  NormaliseControl(padded);
  return SameDosFile(BulletinPath(padded, padded.ColourFileName), BulletinPath(padded, padded.PlainFileName));
}
