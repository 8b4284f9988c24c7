// A bulletin as a picture, through libansilove: 80 columns of the PC font.
#pragma once

#include <string>

#include "platform/status.h"
#include "qvltool/command.h"
#include "qvltool/subcommand.h"

// Renders the ANSI file at `input` into the PNG file `output`.
Status RenderBulletin(const std::string& input, const std::string& output);

// `qvltool render`: RenderBulletin, refused where `output` is the bulletin
// itself or a file of a drive (the current directory's, the bulletin's own).
Outcome Render(const std::string& file, const std::string& output);

// The command's options: FILE, -o FILE.
Run DefineRender(CLI::App& command, DriveArguments& drive);
