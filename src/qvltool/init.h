// `qvltool init`: a starter drive, its directory made where it is missing.
#pragma once

#include <string>

#include "qvltool/command.h"
#include "qvltool/set_up.h"
#include "qvltool/subcommand.h"

// Makes `dir` and the directories above it that are missing, each one made
// added to `at.made` for the set-up to take back where no drive comes of it.
Outcome MakeDriveDirectory(const std::string& dir, DriveAtHand& at);

// Writes the starter drive on the drive the set-up (NewDrive) has ready, and
// says what to do next.
Outcome Init(const DriveAtHand& at);

// The command's options: DIR, --force, --wait.
Run DefineInit(CLI::App& command, DriveArguments& drive);
