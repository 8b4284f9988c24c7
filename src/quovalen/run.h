// The run: load the control record and the door table, write the colour
// bulletin and the plain one, each followed by its console line.
#pragma once

#include "bulletin/ansi_encoder.h"
#include "data/control_file.h"
#include "data/door_table.h"
#include "platform/host_file.h"
#include "text/text.h"

// The state of the run, loaded once and kept until the program ends.
struct RunState {
  ControlRecord Control;
  DoorTable Doors;
  AnsiEncoder Encoder;
};

// BulletinDir exactly as stored (all 40 characters), "\", and the file name
// field exactly as stored (all 12): always 53 characters.
Text BulletinPath(const ControlRecord& control, const Text& fileName);

// The directory without its trailing blanks, "\", the file name field as
// stored, " created.".
Text ConsoleLine(const ControlRecord& control, const Text& fileName);

// Opens the control file `name` names, reads its first record into `control`
// and normalises it; the caller closes the file. A failure stops the run. Only
// the fields the program interprets are taken (FieldSet::Interpreted): the
// run reads no other and never writes the record back.
void LoadControl(const Text& name, HostFile& file, ControlRecord& control);

// Opens the door file `name` names, reads up to 50 records into slots 1, 2, ...
// and normalises the table; the caller closes the file. A failure stops the
// run. As with the control record, only the interpreted fields are taken.
void LoadDoors(const Text& name, HostFile& file, DoorTable& table);

// Start-up: Ctrl-C handling, the console, the encoder.
void StartUp(RunState& state);

// The run sequence, from loading QVL.CTL to the second console line. A failed
// file operation stops the program from wherever it happens.
void RunSequence(RunState& state);
