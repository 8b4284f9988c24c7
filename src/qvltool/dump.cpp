#include "qvltool/dump.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <vector>

#include "data/control_file.h"
#include "data/door_table.h"
#include "platform/tool_interrupt.h"
#include "qvltool/check.h"
#include "qvltool/output_file.h"
#include "qvltool/toml_form.h"

namespace {

// The drive's two files as quovalen reads them: at most one control record
// and 50 door records, with the files' sizes.
struct DriveBytes {
  std::string control, doors;
  uint64_t controlSize = 0, doorsSize = 0;
};

Status ReadDriveBytes(const DriveFiles& files, DriveBytes& bytes) {
  Status status = ReadDriveFile(files.control, kControlRecordSize, bytes.control, bytes.controlSize);
  if (status.ok()) status = ReadDriveFile(files.doors, kDoorFileReadSize, bytes.doors, bytes.doorsSize);
  return status;
}

void PrintProblemsAsWarnings(const std::string& dir) {
  for (const Problem& problem : CheckDrive(dir, false)) Warn(problem.text);
}

}  // namespace

Outcome Dump(const DriveAtHand& at, const std::string& output) {
  // Both files of one edit: the set-up's shared lock is held.
  DriveBytes bytes;
  Status status = ReadDriveBytes(at.files, bytes);
  if (!status.ok()) return Fail(status);
  std::vector<std::string> warnings;
  std::string toml = DumpToml(ReadDrive(bytes.control, bytes.doors, bytes.doorsSize, warnings));
  for (const std::string& w : warnings) Warn(w);
  PrintProblemsAsWarnings(at.files.dir);
  if (output.empty() || output == "-") {
    std::cout << toml;
    return StandardOutputWritten();
  }
  HoldInterrupts();  // the output whole, or no temporary left beside it
  return Ended(WriteFileAtomically(output, toml));
}

Run DefineDump(CLI::App& c, DriveArguments& drive) {
  auto output = std::make_shared<std::string>();
  DirArgument(c, drive.dir);
  c.add_option("-o,--output", *output, "write to FILE instead of standard output")->type_name("FILE");
  return {DirectoryGiven(drive),
          [&drive, output] {
            return output->empty() || *output == "-" ? Going() : RefuseOutputOverDrive(*output, {drive.dir});
          },
          [output](DriveAtHand& at) { return Dump(at, *output); }};
}
