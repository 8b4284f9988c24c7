// What would make tonight's quovalen run in a drive's directory stop or do
// harm, found before it runs.
#pragma once

#include <string>
#include <vector>

#include "qvltool/command.h"
#include "qvltool/subcommand.h"

struct Problem {
  bool stopsTheRun;  // else a warning: the run goes through, but not as meant
  std::string text;  // what is wrong and what to do about it
};

// `sizes` false leaves out the files' sizes (an empty QVL.DAT, a short
// record), for a caller that reports those itself.
std::vector<Problem> CheckDrive(const std::string& dir, bool sizes = true);

// `qvltool check`: each problem of CheckDrive said on standard output, then
// whether quovalen would go through; kBadInput, with nothing more to say, when
// it would stop.
Outcome Check(const std::string& dir);

// The command's options: DIR.
Run DefineCheck(CLI::App& command, DriveArguments& drive);
