#include "quovalen/run.h"

#include "bulletin/bulletin_writer.h"
#include "drive/check.h"
#include "drive/run_files.h"
#include "platform/console.h"
#include "platform/host_file.h"
#include "platform/interrupt.h"

Text ConsoleLine(const ControlRecord& control, const Text& fileName) {
  Text line = TrimRight(control.BulletinDir, kBlank);
  AppendBytes(line, "\\", 1);
  Append(line, fileName);
  AppendBytes(line, " created.", 9);
  return line;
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
