#include "drive/drive_files.h"

#include <chrono>
#include <cstdio>

#include "data/door_table.h"
#include "drive/drive_names.h"
#include "drive/drive_replace.h"
#include "drive/ledger_file.h"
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

Status MapInDrive(const std::string& dir, const std::string& dosPath, std::string& hostPath) {
  HostPath host;
  hostPath.clear();
  int code = MapDosPathIn(dir.c_str(), TextOfBytes(dosPath.data(), static_cast<int>(dosPath.size())), host);
  if (code != 0) return Failure(dir + ": cannot look up " + dosPath + ": " + DosErrorMeaning(code));
  hostPath.assign(host.path, static_cast<size_t>(host.len));
  return Done();
}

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

Status EditRefusal(const DriveFiles& files, const std::string& path) {
  Status status = HoldDriveDirectory(files);
  if (!status.ok()) return status;
  PathFacts facts = FactsOf(*files.directory, NameIn(path));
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
    if ((facts.named || path != files.journal) && !MayWrite(*files.directory, name))
      names += (names.empty() ? "" : ", ") + path + (facts.named ? "" : " (to be made)");
  }
  if (names.empty()) return "";
  return "; this user may not write " + names + ": an edit needs them all; " + HowToShare(*files.directory);
}

namespace {

// The failure with `more` said after it.
Status Adding(const Status& failed, const std::string& more) {
  return Failure(failed.message + more, failed.hostError);
}

// The first failure and what failed after it, in one message; done when both are.
Status Both(const Status& first, const Status& then) {
  if (first.ok()) return then;
  if (then.ok()) return first;
  return Adding(first, "; " + then.message);
}

// A temporary of an edit: the file's name, a dot and six letters or digits.
bool IsTemporaryOf(const std::string& name, const std::string& file) {
  if (name.size() != file.size() + 7 || name.compare(0, file.size(), file) != 0 || name[file.size()] != '.')
    return false;
  for (size_t i = file.size() + 1; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  }
  return true;
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The temporaries beside the drive's file `path`, in the drive's directory
// (never where a link points).
std::vector<std::string> TemporariesBeside(const DriveFiles& files, const std::string& path) {
  std::vector<std::string> names, found;
  if (!files.directory->open() || !ListNames(*files.directory, names).ok()) return found;
  for (const std::string& name : names)
    if (IsTemporaryOf(name, NameIn(path))) found.push_back(JoinPath(ParentOf(path), name));
  return found;
}

// The amount of an entry's kind in a slot's record of QVL.DAT; -1 when the
// record is not whole there (the slot is past the file's end).
long AmountInRecord(const std::string& record, LedgerKind kind) {
  if (record.size() < static_cast<size_t>(kDoorRecordSize)) return -1;
  return FieldNumber(reinterpret_cast<const unsigned char*>(record.data()),
                     kind == LedgerKind::Pledge ? kPledgedField : kPaidField);
}

Status Mark(const DriveFiles& files, const LedgerEntry& entry, LedgerState state) {
  return OverwriteDurably(*files.directory, NameIn(files.ledger), entry.stateOffset, LedgerStateWord(state));
}

// An entry left pending was written before QVL.DAT was replaced and marked
// after: it is counted when the slot's amount is the one it leads to. Only the
// last line can be pending, as only one edit runs at a time and each settles
// the ledger before it adds a line; so only the ledger's end is read, and of
// QVL.DAT only the slot's record. A line of ours cut short was never counted
// (QVL.DAT is replaced only after the line is on the disk) and is cut off, as
// kCutShortLine tells the sysop; any other line is left as it is, and the
// next line added starts on a line of its own.
Status SettleLedger(const DriveFiles& files) {
  LedgerEnd end;
  Status status = ReadLedgerEnd(files.ledger, end);
  if (!status.ok()) return status;
  if (end.cutShort) {
    // Then the line before it, which may have been left pending too.
    status = TruncateDurably(*files.directory, NameIn(files.ledger), end.keep);
    if (status.ok()) status = ReadLedgerEnd(files.ledger, end);
    if (!status.ok()) return status;
  }
  if (!end.hasLast || end.last.state != LedgerState::Pending) return Done();
  std::string record;
  uint64_t size = 0;
  status = ReadFileRange(*files.directory, NameIn(files.doors), DoorRecordOffset(end.last.slot), kDoorRecordSize,
                         Names::NoLink, record, size);
  if (!status.ok()) return status;
  bool counted = AmountInRecord(record, end.last.kind) == static_cast<long>(end.last.totalAfter);
  return Mark(files, end.last, counted ? LedgerState::Applied : LedgerState::Dropped);
}


// The repairs after a killed edit, under the lock.
Status RepairDrive(const DriveFiles& files, std::string& note) {
  Status status = RepairReplace(files, note);
  if (status.ok()) status = SettleLedger(files);
  // A temporary a killed edit left is not removed: a name alone cannot tell it
  // from the sysop's own QVL.DAT.backup; check names it.
  return status;
}

}  // namespace

EditBegun BeginEdit(const DriveFiles& files, int waitSeconds, FileLock& lock, const EditWaits& waits) {
  Status held = HoldDriveDirectory(files);
  if (!held.ok()) return {EditStart::LockFailed, held, ""};
  const DirectoryHandle& dir = *files.directory;
  const std::string lockName = NameIn(files.lock);
  LockOutcome taken{LockResult::Busy, Done()};
  if (waits.waiting) {
    taken = TakeLock(dir, lockName, true, true, 0, lock);
    if (taken.result == LockResult::Busy && !waits.waiting()) return {EditStart::Abandoned, Done(), ""};
  }
  if (taken.result == LockResult::Busy) taken = TakeLock(dir, lockName, true, true, waitSeconds * 1000, lock);
  switch (taken.result) {
    case LockResult::Taken:
      if (waits.locked != nullptr) waits.locked();
      break;
    case LockResult::Busy:
      return {EditStart::Busy, Failure("another program is editing the drive (" + files.lock +
                                       " is locked); nothing was changed; try again, or give it longer with --wait "
                                       "SECONDS"),
              ""};
    case LockResult::Missing:
    case LockResult::Failed:
      return {EditStart::LockFailed, Adding(taken.status, WhoMayNotWrite(files, taken.status)), ""};
  }
  // Every edit, of either file or neither, refuses a drive with a link for
  // one, before its repair touches anything: a journal beside a link is
  // never followed, nor set aside.
  for (const std::string& path : {files.control, files.doors})
    if (FactsOf(dir, NameIn(path)).symlink)
      return {EditStart::RepairFailed,
              FactsOf(dir, NameIn(files.journal)).named
                  ? Adding(EditRefusal(files, path), "; " + files.journal +
                                                         " is not followed while it is, and is left as it is; until "
                                                         "then no edit goes ahead and quovalen does not run")
                  : EditRefusal(files, path),
              ""};
  std::string note;
  Status repaired = RepairDrive(files, note);
  if (!repaired.ok()) return {EditStart::RepairFailed, Adding(repaired, WhoMayNotWrite(files, repaired)), ""};
  return {EditStart::Ready, Done(), note};
}

std::vector<Leftover> LeftoversOf(const DriveFiles& files) {
  std::vector<Leftover> found;
  // The journal, in the words of the repair that meets it.
  JournalLook journal = LookAtJournal(files);
  std::string what;
  switch (journal.finding) {
    case JournalFinding::None:
      break;
    case JournalFinding::Finish:
      what = journal.text + ": " + UntilThen("finishes it from the journal") +
             " (it stops with error 5 rather than read a mixed pair)";
      break;
    case JournalFinding::SetAside:
      what = journal.text + ": " + UntilThen("sets it aside as " + std::string(kJournalSetAsideName) +
                                             ".xxxxxx");
      break;
    case JournalFinding::Refused:
      what = journal.text;
      break;
  }
  if (journal.finding != JournalFinding::None) {
    if (PathExists(files.lock)) {
      found.push_back({true, what});
    } else {
      // The run looks for the journal only under the drive's lock, and a
      // drive without a lock file gives it none to take: it goes through.
      found.push_back({false, what + "; here, though, the drive has no " + BaseName(files.lock) +
                                  ", so quovalen takes no lock and goes through without looking at " +
                                  BaseName(files.journal) +
                                  (journal.finding == JournalFinding::Finish
                                       ? ": tonight's bulletins may be made of a mixed pair; run an edit first "
                                         "(`qvltool pledge`, `set`, `build`, or a door's pledge), which finishes the "
                                         "replace and makes the lock file"
                                       : "")});
    }
  }
  // A second name of QVL.CTL or QVL.DAT keeps the old file when an edit
  // replaces it; an older qvltool stopped in a replace of both left one.
  for (const std::string& path : {files.control, files.doors}) {
    PathFacts facts = FactsOf(path);
    if (facts.exists && facts.regular && facts.links > 1)
      found.push_back({false, path + " has " + std::to_string(facts.links) + " names (hard links): an edit " +
                                  "replaces it with a new file, and the other names keep the old one (an older " +
                                  "qvltool stopped while it replaced both files left such a name, " + BaseName(path) +
                                  " and six letters or digits, beside it)"});
  }
  // Temporaries a stopped edit left, and journals set aside: named, never removed.
  for (const std::string& path : {files.control, files.doors, files.journal})
    for (const std::string& temp : TemporariesBeside(files, path))
      found.push_back({false, temp + " is a temporary left by an edit that was stopped, or a file named like one: " +
                                  "no edit removes it; remove it unless it is a file of yours"});
  for (const std::string& aside :
       TemporariesBeside(files, files.dir.empty() || files.dir == "." ? std::string(kJournalSetAsideName)
                                                               : JoinPath(files.dir, kJournalSetAsideName)))
    found.push_back({false, aside + " is a journal an edit set aside, one that was never finished (nothing was " +
                                "replaced by it): no edit reads it; remove it once you have looked at it"});
  // Pending entries and lines that are no entry, wherever they are: named,
  // a few at most, and left as they are.
  LedgerScan scan;
  unsigned long long pending = 0;
  scan.visit = [&](const LedgerEntry& entry) {
    if (entry.state == LedgerState::Pending && ++pending <= kNamedLedgerProblems)
      found.push_back({false, files.ledger + " holds an entry left pending by an edit that was stopped (slot " +
                                  std::to_string(entry.slot) + ", $" + std::to_string(entry.amount) +
                                  "): the next edit marks it applied or dropped, as QVL.DAT shows it"});
  };
  Status status = ScanLedgerFile(files.ledger, scan);
  if (!status.ok()) {
    found.push_back({false, status.message + " (every edit of the drive, and the door's pledge, refuses until it is)"});
    return found;
  }
  for (const std::string& problem : scan.problems)
    found.push_back({false, files.ledger + ": " + problem + "; it is not counted, and kept as it is"});
  // What SettleLedger does with it, in its words.
  if (scan.cutShort) found.push_back({false, files.ledger + ": " + kCutShortLine});
  return found;
}

Status ReadDriveFile(const std::string& path, size_t limit, std::string& bytes, uint64_t& size) {
  return ReadFileRange(path, 0, limit, Names::Follow, bytes, size);
}

Status ReadDriveFileForEdit(const DriveFiles& files, const std::string& path, size_t limit, std::string& bytes,
                            uint64_t& size) {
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

std::string CutRecordProblem(const std::string& path, uint64_t size) {
  if (size % kDoorRecordSize == 0) return std::string();
  return path + " ends inside record " + std::to_string(size / kDoorRecordSize + 1) + ": quovalen stops with error " +
         std::to_string(kDosReadPastEnd) + "; rebuild it with qvltool dump and build";
}

Status ReadDoorsForEdit(const DriveFiles& files, std::string& doors) {
  Status status = HoldDriveDirectory(files);
  if (!status.ok()) return status;
  if (!FactsOf(*files.directory, NameIn(files.doors)).named)
    return Failure(files.doors + " is missing (" + StarterDriveFix(files.dir) + ")");
  uint64_t size = 0;
  status = ReadDriveFileForEdit(files, files.doors, kDoorFileReadSize, doors, size);
  if (!status.ok()) return status;
  if (size > doors.size())
    return Failure(files.doors + " is " + std::to_string(size) +
                   " bytes, more than the 50 records quovalen reads: an edit would drop the rest; make it 50 records "
                   "with `qvltool dump` and `qvltool build --force`");
  std::string cut = CutRecordProblem(files.doors, size);
  if (!cut.empty()) return Failure(cut + "; nothing was changed");
  return Done();
}

Status RecordInLedger(const DriveFiles& files, LedgerEntry entry, const std::string& doors, EditState& state) {
  state = EditState::Unchanged;
  // A QVL.DAT that may not be replaced is refused before the ledger gets a line.
  Status status = EditRefusal(files, files.doors);
  if (status.ok()) status = ReplaceRefusal(*files.directory, NameIn(files.doors));
  if (!status.ok()) return status;
  entry.state = LedgerState::Pending;
  std::string line = EncodeLedgerLine(entry);
  uint64_t offset = 0;
  status = AppendDurably(*files.directory, NameIn(files.ledger), kLedgerStart, line, offset);
  if (!status.ok()) return status;
  entry.stateOffset = static_cast<size_t>(offset) + StateOffsetInLine(line);
  status = ReplaceDriveFiles(files, nullptr, &doors, state);
  if (!status.ok() && state == EditState::Unchanged) {
    // Left pending when it cannot be marked: the next edit finds QVL.DAT
    // without it and marks it dropped.
    (void)Mark(files, entry, LedgerState::Dropped);
    return status;
  }
  // QVL.DAT is the new one, even when a step after its rename failed. The
  // mark is not flushed: lost to a power cut, it leaves the line pending, and
  // the next edit settles it from QVL.DAT's amount, which is on the disk now.
  // That holds while QVL.DAT keeps the amount: the next line's append flushes
  // the mark with it, and an edit without a line flushes it first
  // (FlushLedgerMark).
  Status marked =
      OverwriteInPlace(*files.directory, NameIn(files.ledger), entry.stateOffset, LedgerStateWord(LedgerState::Applied));
  if (!marked.ok()) marked = Adding(marked, " (the entry stays pending; the next edit of the drive marks it applied)");
  if (status.ok() && marked.ok()) return Done();
  return Both(status, marked);
}

Status FlushLedgerMark(const DriveFiles& files) {
  LedgerEnd end;
  Status status = ReadLedgerEnd(files.ledger, end);
  // Only `applied` is ever left unflushed; the other words were flushed when written.
  if (!status.ok() || !end.hasLast || end.last.state != LedgerState::Applied) return status;
  return Mark(files, end.last, end.last.state);
}

std::string LedgerTimeNow() {
  auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  auto days = std::chrono::floor<std::chrono::days>(now);
  std::chrono::year_month_day date{days};
  std::chrono::hh_mm_ss time{now - days};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}
