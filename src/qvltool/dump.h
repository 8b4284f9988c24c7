// `qvltool dump`: both files of a drive as one TOML document, with what would
// stop quovalen as warnings.
#pragma once

#include <string>

#include "qvltool/set_up.h"
#include "qvltool/subcommand.h"

// The document of the drive the set-up (SharedRead) has ready, to standard
// output where `output` is empty or "-", else written whole to the file.
Outcome Dump(const DriveAtHand& at, const std::string& output);

// The command's options: DIR, -o FILE.
Run DefineDump(CLI::App& command, DriveArguments& drive);
