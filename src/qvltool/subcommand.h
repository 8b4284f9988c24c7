// A qvltool command as its module declares it: its options and arguments on
// its CLI11 subcommand, and the run they give back, which main's dispatch
// calls in turn. The options several commands share are declared here once.
#pragma once

#include <functional>
#include <string>

#include "qvltool/command.h"
#include "qvltool/set_up.h"

namespace CLI {
class App;
}

// A command as its command line gave it: its arguments checked before its
// drive is looked at (`checks`; init makes its directory there), its own check
// once the drive's files are found (`located`), and its body. Each may be left
// empty but the body.
struct Run {
  std::function<Outcome(DriveAtHand&)> checks;
  std::function<Outcome()> located;
  std::function<Outcome(DriveAtHand&)> body;
};

// Declares a command's options on `command`, those of the set-up into
// `drive` (which outlives the run), and gives back its run.
using DefineCommand = Run (*)(CLI::App& command, DriveArguments& drive);

// DIR, the drive's directory.
void DirArgument(CLI::App& command, std::string& dir);
// --wait SECONDS, how long to wait for another edit of the drive.
void WaitOption(CLI::App& command, int& wait);
// --force, to replace a drive that is there.
void ForceOption(CLI::App& command, bool& force);

// The argument DIR named as a directory.
std::function<Outcome(DriveAtHand&)> DirectoryGiven(const DriveArguments& drive);
