#include "drive/run_files.h"

#include "drive/check.h"
#include "drive/drive_names.h"
#include "platform/host_primitives.h"

int LockDriveForTheRun() {
  bool locked = false;
  if (int code = HostLockDrive(kDriveLockName, kDriveLockWaitMilliseconds, locked)) return code;
  if (locked && HostNameExists(kDriveJournalName)) return kDosAccessDenied;
  return 0;
}

Text BulletinPath(const ControlRecord& control, const Text& fileName) {
  Text path = control.BulletinDir;
  AppendBytes(path, "\\", 1);
  Append(path, fileName);
  return path;
}

void LoadControl(const Text& name, HostFile& file, ControlRecord& control) {
  CheckIo(CheckSite::ControlOpen, OpenInputFile(name, file));
  unsigned char record[kControlRecordSize];
  // One record; whatever follows it is not read.
  CheckIo(CheckSite::ControlRead, ReadRecord(file, record, kControlRecordSize));
  DecodeControl(record, control, FieldSet::Interpreted);
  NormaliseControl(control, FieldSet::Interpreted);
}

void LoadDoors(const Text& name, HostFile& file, DoorTable& table) {
  CheckIo(CheckSite::DoorsOpen, OpenInputFile(name, file));
  unsigned char record[kDoorRecordSize];
  int n = 0;
  for (;;) {
    ++n;
    CheckIo(CheckSite::DoorsRead, ReadRecord(file, record, kDoorRecordSize));
    DecodeDoor(record, table.Slot[n - 1], FieldSet::Interpreted);
    if (n == kDoorSlots) break;  // whatever follows the 50th record is ignored
    bool atEnd = false;
    CheckIo(CheckSite::DoorsEndOfFile, TestEndOfFile(file, atEnd));
    if (atEnd) break;
  }
  NormaliseDoors(table, FieldSet::Interpreted);
}
