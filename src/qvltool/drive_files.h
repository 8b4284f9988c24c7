// The drive's two files in a directory, found as quovalen finds them: the DOS
// names QVL.CTL and QVL.DAT looked up case-blind, so `qvl.ctl` is the drive's
// control file for qvltool too.
#pragma once

#include <string>

struct DriveFiles {
  std::string control;  // host paths
  std::string doors;
};

// Looks both names up in `dir`; an error text, or empty. A file that does not
// exist keeps the name as stored (QVL.CTL), which is what a new one is called.
std::string LocateDrive(const std::string& dir, DriveFiles& files);

// The host path of the DOS path `dosPath` (relative to `dir` unless absolute),
// or an error text in `error`.
std::string MapInDrive(const std::string& dir, const std::string& dosPath, std::string& error);

// What DOS error `code` of the path lookup means, for a message.
std::string DosErrorMeaning(int code);
