/*
 * Builds a drive's control and door files from a TOML document. One callback parses the document
 * into an object shared with the other, which compares it with the files being replaced, warns of
 * what would be lost and writes both files as a pair.
 */
#include "qvltool/build.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <utility>
#include <vector>

#include "data/control_file.h"
#include "data/door_table.h"
#include "drive/drive_replace.h"
#include "drive/edit.h"

Outcome ReadBuildDocument(const std::string& file, BuildDocument& document) {
  std::string text;
  Status status = ReadWholeFile(file, text);
  if (!status.ok()) return Fail(status);
  std::vector<std::string> errors;
  document.drive = ParseToml(text, file, errors, &document.given);
  // The drive is assigned even when the parse found errors, so it may be used only if this outcome
  // lets the command go on.
  return errors.empty() ? Going() : FailLines(std::move(errors));
}

Outcome Build(const DriveAtHand& at, const BuildDocument& document) {
  const DriveFiles& files = at.files;
  std::string control, doors;
  uint64_t controlSize = 0, doorsSize = 0;
  // The old contents serve the warnings only: a file that cannot be read counts as empty and does
  // not stop the build.
  if (!ReadDriveFileForEdit(files, files.control, kControlRecordSize, control, controlSize).ok()) control.clear();
  if (!ReadDriveFileForEdit(files, files.doors, kDoorFileReadSize, doors, doorsSize).ok()) doors.clear();
  for (const std::string& w : DroppedFields(control, doors, doorsSize, document.given)) Warn(w);
  return WriteDrive(document.drive, files);
}

Outcome WriteDrive(const Drive& drive, const DriveFiles& files) {
  if (drive.doors.empty()) Warn("no doors; quovalen stops on an empty QVL.DAT with error 100");
  std::string control = ControlBytes(drive), doors = DoorBytes(drive);
  EditState state = EditState::Unchanged;
  // If this fails the replacement is skipped and `state` stays Unchanged, which the last message
  // relies on.
  Status status = FlushLedgerMark(files);
  if (status.ok()) status = ReplaceDriveFiles(files, &control, &doors, state);
  if (status.ok()) return Going();
  // The new drive stands although a later step failed, so the outcome must say so.
  if (state == EditState::Made)
    return MadeButThen(
        "the drive is written (" + files.control + " and " + files.doors + " are replaced" +
            (PathExists(files.journal) ? ", or kept in " + files.journal + " for the next edit to finish" : "") + ")",
        status.message);
  return Fail(status.message + (state == EditState::Unchanged ? "; the drive is unchanged" : ""));
}

Run DefineBuild(CLI::App& c, DriveArguments& drive) {
  // Parsing stores into `*file` after this function returns; the pointers captured by the
  // callbacks keep both objects alive. `drive` is captured by reference and must outlive the
  // returned Run.
  auto file = std::make_shared<std::string>();
  auto document = std::make_shared<BuildDocument>();
  c.add_option("FILE", *file, "the TOML document")->required()->type_name("FILE");
  DirArgument(c, drive.dir);
  ForceOption(c, drive.force);
  WaitOption(c, drive.waitSeconds);
  return {[&drive, file, document](DriveAtHand&) {
            Outcome s = RefuseNoDirectory(drive.dir, "not");
            return s.ended() ? s : ReadBuildDocument(*file, *document);
          },
          {},
          [document](DriveAtHand& at) { return Build(at, *document); }};
}
