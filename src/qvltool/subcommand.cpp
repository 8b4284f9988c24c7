/*
 * Binds the shared options to the caller's variables, which CLI11 fills while parsing, so they
 * must outlive the parse.
 */
#include "qvltool/subcommand.h"

#include <CLI/CLI.hpp>

void DirArgument(CLI::App& command, std::string& dir) {
  command.add_option("DIR", dir, "directory of the drive (default: the current one)")->type_name("DIR");
}

void WaitOption(CLI::App& command, int& wait) {
  command.add_option("--wait", wait, "seconds to wait for another edit of the drive to finish")
      ->type_name("SECONDS")
      ->check(CLI::Range(0, 3600));
}

void ForceOption(CLI::App& command, bool& force) {
  command.add_flag("--force", force, "replace a drive that is there");
}

std::function<Outcome(DriveAtHand&)> DirectoryGiven(const DriveArguments& drive) {
  // Captured by reference: the check sees the directory as parsed, not as it stood at declaration.
  return [&drive](DriveAtHand&) { return RefuseNoDirectory(drive.dir, "not"); };
}
