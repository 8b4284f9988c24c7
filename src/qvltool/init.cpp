/*
 * Creates a new pledge drive from a small built-in TOML document. Its run makes the directory
 * first, then Init parses the document and hands the result to WriteDrive.
 */
#include "qvltool/init.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <vector>

#include "qvltool/build.h"
#include "qvltool/toml_form.h"

namespace {

// Must stay a document ParseToml reads without errors, since Init goes straight on to writing what
// was parsed.
const char kStarterDrive[] = R"(# A starter pledge drive: the bulletins go into the directory of the drive.
[control]
bulletin_dir = "."
colour_file = "QVLCOL.ANS"
plain_file = "QVLPLAIN.ASC"

[[door]]
slot = 1
name = "The board itself"
cost = 0
status = "evaluating"

[[door]]
slot = 2
name = "First door"
status = "need_pledges"
cost = 25
pledged = 0
paid = 0
)";

}  // namespace

Outcome MakeDriveDirectory(const std::string& dir, DriveAtHand& at) {
  // Asked before any directory is made, so a refusal here leaves nothing behind.
  std::string unreachable = UnreachableShareSaid(Quoted(dir), dir);
  if (!unreachable.empty()) return Fail(unreachable + "; share the folder, or give a folder of this machine");
  Status status = MakeDirectories(dir, at.made);
  return Ended(status);
}

Outcome Init(const DriveAtHand& at) {
  const DriveFiles& files = at.files;
  const std::string& dir = files.dir;
  std::vector<std::string> errors;
  Drive drive = ParseToml(kStarterDrive, "starter drive", errors);
  Outcome written = WriteDrive(drive, files);
  if (!written.ended())
    std::cout << "wrote a starter drive: " << files.control << " and " << files.doors << "\n"
              << "next: `qvltool dump " << dir << " -o drive.toml`, edit drive.toml, then `qvltool build --force "
              << "drive.toml " << dir << "`; `qvltool check " << dir << "` before the nightly run\n";
  return written;
}

Run DefineInit(CLI::App& c, DriveArguments& drive) {
  DirArgument(c, drive.dir);
  ForceOption(c, drive.force);
  WaitOption(c, drive.waitSeconds);
  // The first function runs before the set-up, which thus finds the directory made. It holds
  // `drive` by reference because CLI11 fills in the directory only after this function has
  // returned.
  return {[&drive](DriveAtHand& at) { return MakeDriveDirectory(drive.dir, at); }, {}, Init};
}
