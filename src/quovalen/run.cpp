#include "quovalen/run.h"

#include "bulletin/bulletin_writer.h"
#include "drive/check.h"
#include "platform/console.h"
#include "platform/host_file.h"
#include "platform/interrupt.h"

Text BulletinPath(const ControlRecord& control, const Text& fileName) {
  Text path = control.BulletinDir;
  AppendBytes(path, "\\", 1);
  Append(path, fileName);
  return path;
}

Text ConsoleLine(const ControlRecord& control, const Text& fileName) {
  Text line = TrimRight(control.BulletinDir, kBlank);
  AppendBytes(line, "\\", 1);
  Append(line, fileName);
  AppendBytes(line, " created.", 9);
  return line;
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

void StartUp(RunState& state) {
  InstallInterruptHandler();
  BindConsole();
  InitAnsiEncoder(state.Encoder);
}

void RunSequence(RunState& state) {
  // An edit of the drive never lands between the reads of its two files, nor
  // while the bulletins are written.
  CheckIo(CheckSite::ControlOpen, LockDriveForTheRun());
  HostFile control;
  LoadControl(TextOf("QVL.CTL"), control, state.Control);
  CheckIo(CheckSite::ControlClose, CloseFile(control));

  HostFile doors;
  LoadDoors(TextOf("QVL.DAT"), doors, state.Doors);
  CheckIo(CheckSite::DoorsClose, CloseFile(doors));

  state.Encoder.ColourOutput = 1;
  WriteBulletin(BulletinPath(state.Control, state.Control.ColourFileName), state.Doors, state.Encoder);
  WriteConsoleLine(ConsoleLine(state.Control, state.Control.ColourFileName));

  state.Encoder.ColourOutput = 0;
  WriteBulletin(BulletinPath(state.Control, state.Control.PlainFileName), state.Doors, state.Encoder);
  WriteConsoleLine(ConsoleLine(state.Control, state.Control.PlainFileName));
}
