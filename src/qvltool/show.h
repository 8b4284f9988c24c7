// A bulletin as a caller's terminal shows it: code page 437 as UTF-8.
#pragma once

#include <string>

#include "qvltool/command.h"
#include "qvltool/subcommand.h"

// Every byte as its character in UTF-8; CR and LF as they are; the colour
// escape sequences (ESC "[" digits and ";" "m") kept, or dropped when `plain`.
// Any other control byte, an ESC of another sequence included, shows as its
// screen glyph, so that a file cannot drive the terminal.
std::string ShowBulletin(const std::string& bytes, bool plain);

// `qvltool show`: the bulletin at `file` on standard output, the terminal's
// colours reset after it (unless `plain`).
Outcome Show(const std::string& file, bool plain);

// The command's options: FILE, --plain.
Run DefineShow(CLI::App& command, DriveArguments& drive);
