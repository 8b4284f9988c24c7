/*
 * Runs the program in one fixed order: control record, doors, colour bulletin, plain bulletin,
 * with a console line after each bulletin. StartUp goes first, because it prepares the encoder
 * that both bulletins use.
 */
#include "main/run.h"

#include "bulletin/bulletin_writer.h"
#include "platform/check.h"
#include "platform/console.h"
#include "platform/host_file.h"
#include "platform/interrupt.h"

Text BulletinPath(const ControlRecord& control, Text fileName) {
  Text path = Concat(control.BulletinDir, TextOf("\\"));
  return Concat(path, fileName);
}

// The directory loses its trailing blanks here but the file name keeps its own, so a padded name
// shows them before " created."
Text ConsoleLine(const ControlRecord& control, Text fileName) {
  Text line = Concat(TrimRight(control.BulletinDir, kBlank), TextOf("\\"));
  line = Concat(line, fileName);
  return Concat(line, TextOf(" created."));
}

void StartUp(RunState& state) {
  InstallInterruptHandler();
  BindConsole();
  InitAnsiEncoder(state.Encoder);
}

void RunSequence(RunState& state) {
  HostFile control;
  LoadControl(TextOf("QVL.CTL"), control, state.Control);
  CheckIo(CheckSite::ControlClose, CloseFile(control));

  HostFile doors;
  LoadDoors(TextOf("QVL.DAT"), doors, state.Doors);
  CheckIo(CheckSite::DoorsClose, CloseFile(doors));

  // Both passes share the loaded doors and the encoder; this flag and the file name are what
  // differ.
  state.Encoder.ColourOutput = 1;
  WriteBulletin(BulletinPath(state.Control, state.Control.ColourFileName), state.Doors, state.Encoder);
  WriteConsoleLine(ConsoleLine(state.Control, state.Control.ColourFileName));

  state.Encoder.ColourOutput = 0;
  WriteBulletin(BulletinPath(state.Control, state.Control.PlainFileName), state.Doors, state.Encoder);
  WriteConsoleLine(ConsoleLine(state.Control, state.Control.PlainFileName));
}
