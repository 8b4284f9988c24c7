// `qvltool build`: QVL.CTL and QVL.DAT of a drive from a TOML document; and
// the writing of both files that init shares.
#pragma once

#include <set>
#include <string>

#include "qvltool/command.h"
#include "qvltool/drive.h"
#include "qvltool/set_up.h"

// The document at `file`, read and parsed: its drive and the keys it gives.
// Its errors, one line each, are said on standard error.
struct BuildDocument {
  Drive drive;
  std::set<std::string> given;
};
Step ReadBuildDocument(const std::string& file, BuildDocument& document);

// The build on the drive the set-up (NewDrive) has ready: what the files held
// that the document leaves out said as warnings, then both files written.
int Build(const DriveAtHand& at, const BuildDocument& document);

// Both files whole, or neither, under the lock the set-up holds.
int WriteDrive(const Drive& drive, const DriveFiles& files);
