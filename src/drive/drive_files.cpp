#include "drive/drive_files.h"

#include <chrono>
#include <cstdio>

#include "data/door_table.h"
#include "drive/drive_names.h"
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
                   "): an edit never writes through a link; remove the link (then `qvltool init` writes a starter "
                   "drive), or put the drive's file itself in its place");
  if (facts.symlink)
    return Failure(path + " is a symbolic link (to " + LinkTarget(path) +
                   "): an edit never reads or writes the drive's files through a link, since whoever may write the "
                   "drive's directory could aim it at any file; put the file itself where the link is (a copy of "
                   "what it points to), then edit again; nothing was changed");
  if (facts.exists && facts.regular && facts.links > 1)
    return Failure(path + " has " + std::to_string(facts.links) +
                   " names (hard links): replacing it would leave the others with the old file; make it one file");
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

// One replace of a journal: the temporary, the file it replaces, and the
// second name kept of the old file ("" when there was none). A journal that
// puts old files back names their second names as its temporaries. No line
// removes a file: a journal only ever renames one of its own over another.
struct Replace {
  std::string temp, target, backup;
};

std::string JournalText(const std::vector<Replace>& replaces) {
  std::string text;
  // Absolute, so that an edit started from any directory can finish it.
  for (const Replace& r : replaces)
    text += AbsolutePath(r.temp) + "\t" + AbsolutePath(r.target) + "\t" +
            (r.backup.empty() ? "" : AbsolutePath(r.backup)) + "\n";
  return text;
}

// The path up to and with its last separator ("" for a bare name).
std::string DirectoryPart(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Whether `a` and `b` are in one and the same directory, however each names it.
bool InSameDirectory(const std::string& a, const std::string& b) {
  PathFacts one = FactsOf(ParentOf(a)), other = FactsOf(ParentOf(b));
  return one.directory && other.directory && SameFile(one, other);
}

// A journal is a few lines; one far longer was written by no edit.
constexpr size_t kJournalLimit = 16384;

// The journal's replaces, every path in them made from the drive's own: a
// line names QVL.CTL or QVL.DAT as an edit replaces it (where a link points),
// by its exact name and in that very directory, with temporaries and second
// names of that file beside it. A journal naming anything else was written by
// no edit of this drive, and nothing it names is touched.
Status ReadJournal(const DriveFiles& files, std::vector<Replace>& replaces) {
  replaces.clear();
  std::string text;
  uint64_t size = 0;
  Status status = HoldDriveDirectory(files);
  if (status.ok())
    status = ReadFileRange(*files.directory, NameIn(files.journal), 0, kJournalLimit, Names::NoLink, text, size);
  if (!status.ok()) return Adding(status, "; until then no edit goes ahead and quovalen does not run");
  auto refuse = [&](const std::string& why) {
    replaces.clear();
    return Failure(files.journal + " was written by no edit of this drive: " + why +
                   "; no edit follows it, and it is left as it is: put " + BaseName(files.control) + " and " +
                   BaseName(files.doors) + " right (see what the journal holds; `qvltool dump` shows the drive), " +
                   "then remove " + files.journal + "; until then no edit goes ahead and quovalen does not run");
  };
  if (size > text.size()) return refuse("it is " + std::to_string(size) + " bytes, more than any journal an edit writes");
  if (text.empty()) return refuse("it names no replace");
  if (text.back() != '\n') return refuse("its last line is cut short");
  const std::string own[2] = {files.control, files.doors};
  bool named[2] = {false, false};
  size_t start = 0;
  for (int number = 1; start < text.size(); ++number) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end - start);
    start = end + 1;
    std::string where = "line " + std::to_string(number);
    size_t a = line.find('\t'), b = a == std::string::npos ? a : line.find('\t', a + 1);
    if (b == std::string::npos || line.find('\t', b + 1) != std::string::npos || number > 2)
      return refuse(where + " is not one replace of QVL.CTL or QVL.DAT");
    const std::string fields[3] = {line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)};
    int which = -1;
    for (int i = 0; i < 2 && which < 0; ++i)
      if (!named[i] && !fields[1].empty() && BaseName(fields[1]) == BaseName(own[i]) &&
          InSameDirectory(fields[1], own[i]))
        which = i;
    if (which < 0)
      return refuse(where + " names " + fields[1] + ", which is neither " + BaseName(files.control) + " nor " +
                    BaseName(files.doors) + " of the drive (or names it twice)");
    named[which] = true;
    // The temporary and the second name, beside the file and made from its path.
    std::string beside[2];
    for (int f = 0; f < 2; ++f) {
      const std::string& path = fields[f == 0 ? 0 : 2];
      if (path.empty() && f == 1) continue;
      if (path.empty()) return refuse(where + " names no temporary");
      if (!IsTemporaryOf(BaseName(path), BaseName(own[which])) || !InSameDirectory(path, own[which]))
        return refuse(where + " names " + path + ", which is no temporary or second name of " + own[which] + " beside it");
      beside[f] = DirectoryPart(own[which]) + BaseName(path);
    }
    if (beside[0] == beside[1]) return refuse(where + " names one file as the temporary and the second name");
    replaces.push_back({beside[0], own[which], beside[1]});
  }
  return Done();
}

// Makes the journal's replaces that are still to do, in order: each temporary
// still there renamed over its file, the directories flushed after. The first
// failure.
Status RunJournal(const std::vector<Replace>& replaces) {
  for (const Replace& r : replaces) {
    Status status = PathExists(r.temp) ? RenameFile(r.temp, r.target) : Done();
    if (!status.ok()) return status;
  }
  for (const Replace& r : replaces) {
    Status status = SyncDirectory(ParentOf(r.target));
    if (!status.ok()) return status;
  }
  return Done();
}

// Once the journal's replaces are made: the old files' second names and the
// journal go. A failure when the journal stays.
Status Forget(const std::vector<Replace>& replaces, const std::string& journal) {
  for (const Replace& r : replaces)
    if (!r.backup.empty()) (void)RemoveFile(r.backup);
  Status status = RemoveFile(journal);
  if (status.ok()) (void)SyncDirectory(ParentOf(journal));
  return status;
}

// Until the pair is whole again, nothing goes ahead.
std::string UntilThen(const std::string& next) {
  return "the next edit (`qvltool pledge`, `set`, `build`, or a door's pledge) " + next +
         " before it changes anything, and until then quovalen does not run";
}

// A journal found on disk was written when its temporaries were complete:
// the edit is finished as it was meant (or, for one that was putting old
// files back, that is finished). Where that fails, the journal and all it
// names are kept for the next edit to try again.
Status Recover(const DriveFiles& files) {
  if (!PathExists(files.journal)) return Done();
  // Never followed beside a link: its replace would be made where the link
  // points, wherever that is.
  for (const std::string& path : {files.control, files.doors}) {
    Status refused = EditRefusal(files, path);
    if (!refused.ok() && FactsOf(*files.directory, NameIn(path)).symlink)
      return Adding(refused, "; " + files.journal + " is not followed while it is, and is left as it is; until then "
                                                     "no edit goes ahead and quovalen does not run");
  }
  std::vector<Replace> replaces;
  Status status = ReadJournal(files, replaces);
  if (!status.ok()) return status;
  status = RunJournal(replaces);
  if (!status.ok())
    return Adding(status, "; " + files.journal + " shows " + BaseName(files.control) + " and " +
                              BaseName(files.doors) +
                              " left half replaced by an edit that was stopped, and finishing it failed: the journal "
                              "and the files it names are kept, nothing else was changed; " +
                              UntilThen("tries again"));
  return Forget(replaces, files.journal);
}

// A free name beside `path` as an edit's temporaries have: the name, a dot
// and six letters or digits; empty when none is found.
std::string UniqueBeside(const std::string& path) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    unsigned n = static_cast<unsigned>(std::hash<std::string>{}(path + std::to_string(++counter) +
                                                                  std::to_string(attempt)));
    std::string suffix;
    for (int i = 0; i < 6; ++i, n /= 36) suffix += "0123456789abcdefghijklmnopqrstuvwxyz"[n % 36];
    std::string candidate = path + "." + suffix;
    if (!PathExists(candidate)) return candidate;
  }
  return "";
}

// The file an edit replaces for `path`: the drive's own, never where a link
// points (EditRefusal).
Status TargetOf(const DriveFiles& files, const std::string& path, std::string& target) {
  target = path;
  return EditRefusal(files, path);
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
// (QVL.DAT is replaced only after the line is on the disk) and is cut off;
// any other line is left as it is.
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
  status = ReadFileRange(*files.directory, NameIn(files.doors),
                         static_cast<uint64_t>(end.last.slot - 1) * kDoorRecordSize, kDoorRecordSize, Names::NoLink,
                         record, size);
  if (!status.ok()) return status;
  bool counted = AmountInRecord(record, end.last.kind) == static_cast<long>(end.last.totalAfter);
  return Mark(files, end.last, counted ? LedgerState::Applied : LedgerState::Dropped);
}

// The repairs after a killed edit, under the lock.
Status RepairDrive(const DriveFiles& files) {
  Status status = Recover(files);
  if (status.ok()) status = SettleLedger(files);
  // A temporary a killed edit left is not removed: a name alone cannot tell it
  // from the sysop's own QVL.DAT.backup; check names it.
  return status;
}

}  // namespace

EditBegun BeginEdit(const DriveFiles& files, int waitSeconds, FileLock& lock, const EditWaits& waits) {
  Status held = HoldDriveDirectory(files);
  if (!held.ok()) return {EditStart::LockFailed, held};
  const DirectoryHandle& dir = *files.directory;
  const std::string lockName = NameIn(files.lock);
  LockOutcome taken{LockResult::Busy, Done()};
  if (waits.waiting) {
    taken = TakeLock(dir, lockName, true, true, 0, lock);
    if (taken.result == LockResult::Busy && !waits.waiting()) return {EditStart::Abandoned, Done()};
  }
  if (taken.result == LockResult::Busy) taken = TakeLock(dir, lockName, true, true, waitSeconds * 1000, lock);
  switch (taken.result) {
    case LockResult::Taken:
      if (waits.locked != nullptr) waits.locked();
      break;
    case LockResult::Busy:
      return {EditStart::Busy, Failure("another program is editing the drive (" + files.lock +
                                       " is locked); nothing was changed; try again, or give it longer with --wait "
                                       "SECONDS")};
    case LockResult::Missing:
    case LockResult::Failed:
      return {EditStart::LockFailed, Adding(taken.status, WhoMayNotWrite(files, taken.status))};
  }
  Status repaired = RepairDrive(files);
  if (!repaired.ok()) return {EditStart::RepairFailed, Adding(repaired, WhoMayNotWrite(files, repaired))};
  // Every edit, of either file or neither, refuses a drive with a link for one.
  for (const std::string& path : {files.control, files.doors})
    if (FactsOf(dir, NameIn(path)).symlink) return {EditStart::RepairFailed, EditRefusal(files, path)};
  return {EditStart::Ready, Done()};
}

std::vector<Leftover> LeftoversOf(const DriveFiles& files) {
  std::vector<Leftover> found;
  std::vector<Replace> replaces;
  if (PathExists(files.journal)) {
    Status refused = ReadJournal(files, replaces);
    if (PathExists(files.lock)) {
      found.push_back({true, !refused.ok() ? refused.message
                                           : files.journal + " shows a replace of QVL.CTL and QVL.DAT left half done: " +
                                                 UntilThen("finishes it") + " (it stops with error 5 rather than read " +
                                                 "a mixed pair)"});
    } else {
      // The run looks for the journal only under the drive's lock, and a
      // drive without a lock file gives it none to take: it goes through.
      const std::string noLock = "; here, though, the drive has no " + BaseName(files.lock) +
                                 ", so quovalen takes no lock and goes through without looking at " +
                                 BaseName(files.journal);
      found.push_back({false, !refused.ok()
                                  ? refused.message + noLock
                                  : files.journal + " shows a replace of QVL.CTL and QVL.DAT left half done" + noLock +
                                        ": tonight's bulletins may be made of a mixed pair; run an edit first " +
                                        "(`qvltool pledge`, `set`, `build`, or a door's pledge), which finishes the " +
                                        "replace and makes the lock file"});
    }
  }
  // What the journal names is the replace's own, not left over.
  auto named = [&replaces](const std::string& temp) {
    PathFacts facts = FactsOf(temp);
    for (const Replace& r : replaces)
      if (SameFile(facts, FactsOf(r.temp)) || (!r.backup.empty() && SameFile(facts, FactsOf(r.backup)))) return true;
    return false;
  };
  for (const std::string& path : {files.control, files.doors, files.journal})
    for (const std::string& temp : TemporariesBeside(files, path))
      if (!named(temp))
        found.push_back({false, temp + " is a temporary left by an edit that was stopped, or a file named like one: " +
                                    "no edit removes it; remove it unless it is a file of yours"});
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

namespace {

// "QVL.CTL is the new one and QVL.DAT the old": which of the files are replaced.
std::string WhichAreNew(const std::vector<std::string>& names, size_t done) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i)
    text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i] +
            (i < done ? (i == 0 ? " is the new one" : " the new one") : (i == 0 ? " is the old one" : " the old"));
  return text;
}

// The first `done` replaces of the journal are made and the next one failed:
// the old files are put back, under a journal of their own, so that a kill
// now still leaves the next edit a whole pair to make. What to add to the
// message, and how far it got.
std::string Undo(const DriveFiles& files, const std::vector<Replace>& replaces, const std::vector<std::string>& names,
                 size_t done, EditState& state) {
  state = EditState::HalfDone;
  std::string half = "; the drive is half replaced: " + WhichAreNew(names, done) +
                     ", and putting the old one back failed too (";
  std::string kept = "); " + files.journal + " and the files it names are kept: ";
  // A file made where there was none goes first: killed after, the journal
  // still finishes the replace, which leaves no mixed pair.
  for (size_t i = 0; i < done; ++i) {
    if (!replaces[i].backup.empty()) continue;
    Status status = RemoveFile(replaces[i].target);
    if (!status.ok()) return half + status.message + kept + UntilThen("finishes this replace");
  }
  std::vector<Replace> back;
  for (size_t i = 0; i < done; ++i)
    if (!replaces[i].backup.empty()) back.push_back({replaces[i].backup, replaces[i].target, ""});
  auto strays = [&] {
    for (size_t i = done; i < replaces.size(); ++i) {
      (void)RemoveFile(replaces[i].temp);
      if (!replaces[i].backup.empty()) (void)RemoveFile(replaces[i].backup);
    }
  };
  if (back.empty()) {
    // Nothing is replaced now: once the journal is gone, its temporaries are strays.
    Status status = RemoveFile(files.journal);
    if (!status.ok())
      return "; nothing is replaced now, but " + status.message + ": " + UntilThen("makes this replace");
    (void)SyncDirectory(ParentOf(files.journal));
    strays();
  } else {
    Status status = WriteFileAtomically(files.journal, JournalText(back));
    if (!status.ok()) return half + status.message + kept + UntilThen("finishes this replace");
    strays();
    status = RunJournal(back);
    if (!status.ok()) return half + status.message + kept + UntilThen("puts the old one back");
    status = Forget(back, files.journal);
    if (!status.ok()) return "; the old files are back, but " + status.message + ": " + UntilThen("removes it");
  }
  state = EditState::Unchanged;
  return "";
}

}  // namespace

Status ReplaceDriveFiles(const DriveFiles& files, const std::string* control, const std::string* doors,
                         EditState& state) {
  state = EditState::Unchanged;
  std::vector<std::pair<std::string, const std::string*>> wanted;
  if (control != nullptr) wanted.push_back({files.control, control});
  if (doors != nullptr) wanted.push_back({files.doors, doors});
  std::vector<Replace> replaces;
  std::vector<std::string> names;
  std::vector<PendingFile> pending;
  Status status;
  // Every temporary is complete and on the disk before any file is replaced.
  for (const auto& [path, bytes] : wanted) {
    std::string target;
    status = TargetOf(files, path, target);
    if (!status.ok()) break;
    PendingFile file;
    status = PrepareFile(target, *bytes, file);
    if (!status.ok()) break;
    pending.push_back(file);
    replaces.push_back({file.temp, target, ""});
    names.push_back(BaseName(path));
  }
  if (!status.ok()) {
    for (const PendingFile& file : pending) DiscardFile(file);
    return status;
  }
  if (replaces.size() == 1) {
    bool replaced = false;
    status = CommitFile(pending[0], replaced);
    state = replaced ? EditState::Made : EditState::Unchanged;
    return status;
  }
  // Two files: a second name keeps each old file, and the journal says what
  // is under way, so that a failure or a kill between the two renames can be
  // undone or finished; the drive is never left a mixed pair.
  for (Replace& r : replaces) {
    if (!FactsOf(r.target).exists) continue;
    r.backup = UniqueBeside(r.target);
    status = r.backup.empty() ? Failure(r.target + ": no free name beside it for a second name of the old file")
                              : LinkFile(r.target, r.backup);
    if (!status.ok()) break;
  }
  if (status.ok()) status = WriteFileAtomically(files.journal, JournalText(replaces));
  if (!status.ok()) {
    // A journal whose write failed only at the directory's flush is there all
    // the same. Nothing is replaced, so it goes first: left, it would stop
    // tonight's run for an edit that changed nothing.
    if (PathExists(files.journal)) {
      Status removed = RemoveFile(files.journal);
      if (!removed.ok())
        status = Adding(status, "; nothing is replaced, but " + removed.message + ": " + UntilThen("removes it"));
    }
    for (const Replace& r : replaces)
      if (!r.backup.empty()) (void)RemoveFile(r.backup);
    for (const PendingFile& file : pending) DiscardFile(file);
    return status;
  }
  size_t done = 0;
  for (; done < replaces.size(); ++done) {
    status = RenameFile(replaces[done].temp, replaces[done].target);
    if (!status.ok()) return Adding(status, Undo(files, replaces, names, done, state));
  }
  // Both renames are made: the edit is done. A directory not flushed, or a
  // journal that stays, is still a failure to report after it.
  state = EditState::Made;
  for (const Replace& r : replaces) {
    Status synced = SyncDirectory(ParentOf(r.target));
    if (status.ok()) status = synced;
  }
  Status forgotten = Forget(replaces, files.journal);
  if (!forgotten.ok()) forgotten = Adding(forgotten, " (the next edit removes it; until then quovalen does not run)");
  return Both(status, forgotten);
}

Status ReadDoorsForEdit(const DriveFiles& files, std::string& doors) {
  Status status = HoldDriveDirectory(files);
  if (!status.ok()) return status;
  if (!FactsOf(*files.directory, NameIn(files.doors)).named)
    return Failure(files.doors + " is missing (`qvltool init` writes a starter drive)");
  uint64_t size = 0;
  status = ReadDriveFileForEdit(files, files.doors, kDoorSlots * kDoorRecordSize, doors, size);
  if (!status.ok()) return status;
  if (size > doors.size())
    return Failure(files.doors + " is " + std::to_string(size) +
                   " bytes, more than the 50 records quovalen reads: an edit would drop the rest; make it 50 records "
                   "with `qvltool dump` and `qvltool build --force`");
  return Done();
}

Status RecordInLedger(const DriveFiles& files, LedgerEntry entry, const std::string& doors, EditState& state) {
  state = EditState::Unchanged;
  // A QVL.DAT that may not be replaced is refused before the ledger gets a line.
  std::string target;
  Status status = TargetOf(files, files.doors, target);
  if (!status.ok()) return status;
  status = ReplaceRefusal(*files.directory, NameIn(target));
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
  // QVL.DAT is the new one, even when a step after its rename failed.
  Status marked = Mark(files, entry, LedgerState::Applied);
  if (!marked.ok()) marked = Adding(marked, " (the entry stays pending; the next edit of the drive marks it applied)");
  if (status.ok() && marked.ok()) return Done();
  return Both(status, marked);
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
