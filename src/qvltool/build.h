// `qvltool build`: QVL.CTL and QVL.DAT of a drive from a TOML document; and
// the writing of both files that init shares.
#pragma once

#include <set>
#include <string>

#include "qvltool/command.h"
#include "qvltool/toml_form.h"
#include "qvltool/set_up.h"
#include "qvltool/subcommand.h"

// The document at `file`, read and parsed: its drive and the keys it gives.
// Its errors come back one line each.
struct BuildDocument {
  Drive drive;
  std::set<std::string> given;
};
Outcome ReadBuildDocument(const std::string& file, BuildDocument& document);

// The build on the drive the set-up (NewDrive) has ready: what the files held
// that the document leaves out said as warnings, then both files written.
Outcome Build(const DriveAtHand& at, const BuildDocument& document);

// Both files whole, or neither, under the lock the set-up holds.
Outcome WriteDrive(const Drive& drive, const DriveFiles& files);

// The command's options: FILE, DIR, --force, --wait.
Run DefineBuild(CLI::App& command, DriveArguments& drive);
