// The run: load the control record and the door table, write the colour
// bulletin and the plain one, each followed by its console line.
#pragma once

#include "bulletin/ansi_encoder.h"
#include "data/control_file.h"
#include "data/door_table.h"
#include "drive/bulletin_file.h"
#include "drive/check.h"
#include "text/text.h"

// The state of the run, loaded once and kept until the program ends.
struct RunState {
  ControlRecord Control;
  DoorTable Doors;
  AnsiEncoder Encoder;
  RunInputs Inputs;  // QVL.CTL and QVL.DAT as opened, which no bulletin may be
};

// The directory without its trailing blanks, "\", the file name field as
// stored, " created.".
Text ConsoleLine(const ControlRecord& control, const Text& fileName);

// Start-up: Ctrl-C handling, the console, the encoder.
void StartUp(RunState& state);

// The run sequence, from loading QVL.CTL to the second console line: done, or
// the first failed check, after which nothing more is done (the bulletins
// written so far stay as they are, and every file the run opened is let go of).
RunStatus RunSequence(RunState& state);
