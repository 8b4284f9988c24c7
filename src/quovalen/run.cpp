/*
 * Does the whole job in one straight line, with RunState carrying what each step leaves for the
 * next. The two loads fill the control record, the doors and the inputs, and both bulletin writes
 * draw on them. StartUp must come before RunSequence, because it sets up the encoder that both
 * writes use.
 */
#include "quovalen/run.h"

#include "bulletin/bulletin_writer.h"
#include "drive/run_files.h"
#include "platform/console.h"
#include "platform/host_file.h"
#include "platform/interrupt.h"

Text ConsoleLine(const ControlRecord& control, const Text& fileName) {
  // Only the directory is trimmed: "C:\BBS  " and "A.ANS" give "C:\BBS\A.ANS created.", while
  // blanks stored in the file name stay in the line.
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

RunStatus RunSequence(RunState& state) {
  // An edit of the drive never lands between the reads of its two files, nor
  // while the bulletins are written.
  if (RunStatus locked = LockDriveForTheRun(); !locked.ok()) [[unlikely]]
    return locked;
  {
    HostFile control;
    RunStatus loaded = LoadControl(TextOf("QVL.CTL"), control, state.Control, state.Inputs);
    if (!loaded.ok()) [[unlikely]]
      return loaded;
    // Any code but 0 stops the run here, before QVL.DAT is opened.
    if (int code = CloseFile(control)) [[unlikely]]
      return StopAt(CheckSite::ControlClose, code);
  }
  {
    HostFile doors;
    RunStatus loaded = LoadDoors(TextOf("QVL.DAT"), doors, state.Doors, state.Inputs);
    if (!loaded.ok()) [[unlikely]]
      return loaded;
    if (int code = CloseFile(doors)) [[unlikely]]
      return StopAt(CheckSite::DoorsClose, code);
  }

  state.Encoder.ColourOutput = 1;
  RunStatus written = WriteBulletin(BulletinPath(state.Control, state.Control.ColourFileName), state.Inputs,
                                    state.Doors, state.Encoder);
  if (!written.ok()) [[unlikely]]
    return written;
  // Reached only when the write succeeded, so the line never names a bulletin that failed.
  WriteConsoleLine(ConsoleLine(state.Control, state.Control.ColourFileName));

  // The doors are not loaded again, so both bulletins come from the same table.
  state.Encoder.ColourOutput = 0;
  written =
      WriteBulletin(BulletinPath(state.Control, state.Control.PlainFileName), state.Inputs, state.Doors, state.Encoder);
  if (!written.ok()) [[unlikely]]
    return written;
  WriteConsoleLine(ConsoleLine(state.Control, state.Control.PlainFileName));
  return RunDone();
}
