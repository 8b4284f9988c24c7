/*
 * Finds a drive's files in a directory and reads them, with messages that tell the sysop what to
 * do when that fails. LocateDrive comes first: it fills the DriveFiles that the edit functions
 * work from, and copies of that struct share one directory handle. ReadDoorsForEdit goes through
 * ReadDriveFileForEdit, which asks EditRefusal and then opens the name inside the held directory.
 * ReadDriveFile takes a host path instead and follows links.
 */
#include "drive/drive_files.h"

#include "data/door_table.h"
#include "data/ledger_line.h"
#include "drive/drive_names.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"

std::string DosErrorMeaning(int code) {
  switch (code) {
    case kDosPathNotFound:
      return "path not found";
    case kDosTooManyOpenFiles:
      return "no file descriptor left";
    case kDosAccessDenied:
      return "access denied (a directory that cannot be listed, or a file quovalen refuses)";
    case kDosDriveNotReady:
      return "a DOS device, not attached here";
    case kDosReadFault:
      return "read fault";
    default:
      return "error " + std::to_string(code);
  }
}

// The host path is emptied first, so after a failed lookup the caller holds no path from an
// earlier call.
Status MapInDrive(const std::string& dir, const std::string& dosPath, std::string& hostPath) {
  HostPath host;
  hostPath.clear();
  int code = MapDosPathIn(dir.c_str(), TextOfBytes(dosPath.data(), static_cast<int>(dosPath.size())), host);
  if (code != 0) return Failure(dir + ": cannot look up " + dosPath + ": " + DosErrorMeaning(code));
  hostPath.assign(host.path, static_cast<size_t>(host.len));
  return Done();
}

// The first failed lookup is the one returned, and the later ones are skipped. The lock and
// journal paths are filled in either way, but the ledger path then stays as it was.
Status LocateDrive(const std::string& dir, DriveFiles& files) {
  files.dir = dir;
  files.directory = std::make_shared<DirectoryHandle>();
  (void)OpenDirectory(dir.empty() ? std::string(".") : dir, *files.directory);
  Status status = MapInDrive(dir, "QVL.CTL", files.control);
  files.control = NameAsStored(files.control);
  if (status.ok()) {
    status = MapInDrive(dir, "QVL.DAT", files.doors);
    files.doors = NameAsStored(files.doors);
  }
  // The lock file and the journal keep their exact names, which quovalen looks for.
  bool here = dir.empty() || dir == ".";
  files.lock = here ? std::string(kDriveLockName) : JoinPath(dir, kDriveLockName);
  files.journal = here ? std::string(kDriveJournalName) : JoinPath(dir, kDriveJournalName);
  if (status.ok()) status = MapInDrive(dir, kLedgerName, files.ledger);
  return status;
}

std::string NameIn(const std::string& path) { return LastNameOf(path); }

Status HoldDriveDirectory(const DriveFiles& files) {
  if (files.directory->open()) return Done();
  return OpenDirectory(files.dir.empty() ? std::string(".") : files.dir, *files.directory);
}

// A missing name that is no link passes, so a caller that needs the file must test for it, as
// ReadDoorsForEdit does.
Status EditRefusal(const DriveFiles& files, const std::string& path) {
  Status status = HoldDriveDirectory(files);
  if (!status.ok()) return status;
  PathFacts facts = FactsOf(*files.directory, NameIn(path));
  // A link to a missing file is tested first: the next test would take it too, and its advice to
  // copy what the link points to could not be followed.
  if (facts.symlink && !facts.exists)
    return Failure(path + " is a symbolic link to a missing file (" + LinkTarget(path) +
                   "): an edit never writes through a link; remove the link (then " + StarterDriveFix(files.dir) +
                   "), or put the drive's file itself in its place");
  if (facts.symlink)
    return Failure(path + " is a symbolic link (to " + LinkTarget(path) +
                   "): an edit never reads or writes the drive's files through a link, since whoever may write the "
                   "drive's directory could aim it at any file; put the file itself where the link is (a copy of "
                   "what it points to), then edit again; nothing was changed");
  // A second name is not refused: a replace puts a new file in the place of
  // this one and writes nothing through the other names (check names them).
  return Done();
}

std::string WhoMayNotWrite(const DriveFiles& files, const Status& failed) {
  if (!IsDenied(failed) || !files.directory->open()) return "";
  std::string names;
  for (const std::string& path : {files.control, files.doors, files.lock, files.ledger, files.journal}) {
    const std::string name = NameIn(path);
    PathFacts facts = FactsOf(*files.directory, name);
    // Not a plain file: named by a message of its own.
    if (facts.exists && !facts.regular) continue;
    // A missing journal is passed over and not listed. A missing lock or ledger is still tested,
    // and is listed with "(to be made)" when this user may not write it.
    if ((facts.named || path != files.journal) && !MayWrite(*files.directory, name))
      names += (names.empty() ? "" : ", ") + path + (facts.named ? "" : " (to be made)");
  }
  if (names.empty()) return "";
  return "; this user may not write " + names + ": an edit needs them all; " + HowToShare(*files.directory);
}

Status ReadDriveFile(const std::string& path, size_t limit, std::string& bytes, uint64_t& size) {
  return ReadFileRange(path, 0, limit, Names::Follow, bytes, size);
}

Status ReadDriveFileForEdit(const DriveFiles& files, const std::string& path, size_t limit, std::string& bytes,
                            uint64_t& size) {
  // Emptied before the refusal test, so that a refused file leaves no bytes or size of an earlier
  // read with the caller.
  bytes.clear();
  size = 0;
  Status status = EditRefusal(files, path);
  if (status.ok()) status = ReadFileRange(*files.directory, NameIn(path), 0, limit, Names::NoLink, bytes, size);
  return status;
}

std::string StarterDriveFix(const std::string& dir) {
  if (dir.empty() || dir == ".") return "`qvltool init` writes a starter drive";
  // Quoted where a shell would split it or read a character of it.
  bool plain = dir.find_first_of(" \t\"'$`&;|<>()*?!#~%^") == std::string::npos;
  return "`qvltool init " + (plain ? dir : "\"" + dir + "\"") + "` writes a starter drive";
}

// The whole records are counted and one is added for the cut one: two records and a few bytes more
// give 2 + 1, so record 3 is named. An empty file divides evenly and is no problem here.
std::string CutRecordProblem(const std::string& path, uint64_t size) {
  if (size % kDoorRecordSize == 0) return std::string();
  return path + " ends inside record " + std::to_string(size / kDoorRecordSize + 1) + ": quovalen stops with error " +
         std::to_string(kDosReadPastEnd) + "; rebuild it with qvltool dump and build";
}

Status ReadDoorsForEdit(const DriveFiles& files, std::string& doors) {
  Status status = HoldDriveDirectory(files);
  if (!status.ok()) return status;
  // Tested before the read because EditRefusal lets a missing file pass; here the message can name
  // the way to make a starter drive.
  if (!FactsOf(*files.directory, NameIn(files.doors)).named)
    return Failure(files.doors + " is missing (" + StarterDriveFix(files.dir) + ")");
  uint64_t size = 0;
  status = ReadDriveFileForEdit(files, files.doors, kDoorFileReadSize, doors, size);
  if (!status.ok()) return status;
  // `size` is that of the whole file while `doors` stops at the read limit, so a larger `size`
  // means that bytes were left unread. This comes before the cut-record test, so a file that is
  // both too long and cut is reported as too long.
  if (size > doors.size())
    return Failure(files.doors + " is " + std::to_string(size) +
                   " bytes, more than the 50 records quovalen reads: an edit would drop the rest; make it 50 records "
                   "with `qvltool dump` and `qvltool build --force`");
  std::string cut = CutRecordProblem(files.doors, size);
  if (!cut.empty()) return Failure(cut + "; nothing was changed");
  return Done();
}
