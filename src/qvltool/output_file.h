// An output file a command writes (dump's document, render's picture) must be
// a file of its own, never one of a drive's.
#pragma once

#include <string>
#include <vector>

#include "qvltool/command.h"

// Refuses an output that would overwrite a file of a drive, by name in any
// case or by being the same file: the drive's own files in the output's
// directory, and the bulletins of the drives in `dirs` and there.
Outcome RefuseOutputOverDrive(const std::string& output, std::vector<std::string> dirs);
