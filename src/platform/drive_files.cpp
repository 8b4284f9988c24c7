#include "platform/drive_files.h"

#include <chrono>
#include <cstdio>
#include <sstream>

#include "data/door_table.h"
#include "platform/dos_path.h"
#include "platform/host_file.h"
#include "platform/fault_injection.h"

std::string DosErrorMeaning(int code) {
  switch (code) {
    case 3:
      return "path not found";
    case 4:
      return "no file descriptor left";
    case 5:
      return "access denied (a directory that cannot be listed, or a file quovalen refuses)";
    case 152:
      return "a DOS device, not attached here";
    case 161:
      return "read fault";
    default:
      return "error " + std::to_string(code);
  }
}

std::string MapInDrive(const std::string& dir, const std::string& dosPath, std::string& error) {
  HostPath host;
  int code = MapDosPathIn(dir.c_str(), TextOfBytes(dosPath.data(), static_cast<int>(dosPath.size())), host);
  if (code != 0) {
    error = dir + ": cannot look up " + dosPath + ": " + DosErrorMeaning(code);
    return "";
  }
  return std::string(host.path, static_cast<size_t>(host.len));
}

std::string LocateDrive(const std::string& dir, DriveFiles& files) {
  std::string error;
  files.dir = dir;
  files.control = NameAsStored(MapInDrive(dir, "QVL.CTL", error));
  if (error.empty()) files.doors = NameAsStored(MapInDrive(dir, "QVL.DAT", error));
  // The lock file and the journal keep their exact names, which quovalen looks for.
  std::string in = dir.empty() || dir == "." ? std::string() : dir + "/";
  files.lock = in + kDriveLockName;
  files.journal = in + kDriveJournalName;
  if (error.empty()) files.ledger = MapInDrive(dir, kLedgerName, error);
  return error;
}

namespace {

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

// The temporaries beside the file `path` names (where a link points).
std::vector<std::string> TemporariesBeside(const std::string& path) {
  std::string target = LinkTarget(path);
  std::string dir = ParentOf(target), base = BaseName(target);
  std::vector<std::string> names, found;
  if (!ListNames(dir, names).empty()) return found;
  for (const std::string& name : names)
    if (IsTemporaryOf(name, base)) found.push_back(dir + "/" + name);
  return found;
}

// One replace of a journal: the temporary, the file it replaces, and the
// second name kept of the old file ("" when there was none).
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

std::vector<Replace> ParseJournal(const std::string& text) {
  std::vector<Replace> replaces;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    size_t a = line.find('\t'), b = a == std::string::npos ? a : line.find('\t', a + 1);
    if (b == std::string::npos) continue;
    replaces.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
  }
  return replaces;
}

// Puts the old files back where a replace of the journal went through.
void Undo(const std::vector<Replace>& replaces) {
  for (const Replace& r : replaces) {
    if (PathExists(r.temp)) {
      RemoveFile(r.temp);
    } else if (!r.backup.empty() && PathExists(r.backup)) {
      RenameFile(r.backup, r.target);
    } else if (r.backup.empty()) {
      RemoveFile(r.target);  // there was no file before
    }
    SyncDirectory(ParentOf(r.target));
  }
}

void Forget(const std::vector<Replace>& replaces, const std::string& journal) {
  for (const Replace& r : replaces)
    if (!r.backup.empty()) RemoveFile(r.backup);
  RemoveFile(journal);
  SyncDirectory(ParentOf(journal));
}

// A journal found on disk: its temporaries were complete when it was written,
// so the replaces are finished; where one cannot be, all are undone.
std::string Recover(const DriveFiles& files) {
  if (!PathExists(files.journal)) return "";
  std::string text;
  std::string error = ReadWholeFile(files.journal, text);
  if (!error.empty()) return error;
  std::vector<Replace> replaces = ParseJournal(text);
  for (const Replace& r : replaces) {
    if (!PathExists(r.temp)) continue;  // already in place
    error = RenameFile(r.temp, r.target);
    if (!error.empty()) break;
    SyncDirectory(ParentOf(r.target));
  }
  if (!error.empty()) Undo(replaces);
  Forget(replaces, files.journal);
  return "";
}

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
  return path + ".backup";
}

// The file an edit replaces for `path`: where a link points. Refused when the
// file has a second name.
std::string TargetOf(const std::string& path, std::string& error) {
  std::string target = LinkTarget(path);
  PathFacts facts = FactsOf(target);
  if (facts.exists && facts.regular && facts.links > 1)
    error = path + " has " + std::to_string(facts.links) +
            " names (hard links): replacing it would leave the others with the old file; make it one file, or a "
            "symbolic link";
  return target;
}

// The amount an entry adds to, as QVL.DAT holds it now; -1 when the slot is
// not in the file.
long AmountInDoors(const std::string& doors, const LedgerEntry& entry) {
  if (entry.slot < 1 || static_cast<size_t>(entry.slot) * kDoorRecordSize > doors.size()) return -1;
  const unsigned char* record =
      reinterpret_cast<const unsigned char*>(doors.data()) + static_cast<size_t>(entry.slot - 1) * kDoorRecordSize;
  return FieldNumber(record, entry.kind == LedgerKind::Pledge ? kPledgedField : kPaidField);
}

std::string Mark(const DriveFiles& files, const LedgerEntry& entry, LedgerState state) {
  return OverwriteDurably(files.ledger, entry.stateOffset, LedgerStateWord(state));
}

// An entry left pending was written before QVL.DAT was replaced and marked
// after: it is counted when the slot's amount is the one it leads to. Only the
// last entry can be pending, as only one edit runs at a time; a line cut short
// was never counted (QVL.DAT is replaced only after the line is on the disk).
std::string SettleLedger(const DriveFiles& files) {
  if (!PathExists(files.ledger)) return "";
  std::string bytes;
  std::string error = ReadWholeFile(files.ledger, bytes);
  if (!error.empty()) return error;
  std::vector<std::string> problems;
  size_t complete = 0;
  std::vector<LedgerEntry> entries = DecodeLedger(bytes, problems, complete);
  if (complete < bytes.size()) {
    error = TruncateDurably(files.ledger, complete);
    if (!error.empty()) return error;
  }
  std::string doors;
  bool doorsRead = false;
  for (const LedgerEntry& entry : entries) {
    if (entry.state != LedgerState::Pending) continue;
    if (!doorsRead) {
      error = ReadWholeFile(files.doors, doors);
      if (!error.empty()) return error;
      doorsRead = true;
    }
    bool counted = AmountInDoors(doors, entry) == static_cast<long>(entry.totalAfter);
    error = Mark(files, entry, counted ? LedgerState::Applied : LedgerState::Dropped);
    if (!error.empty()) return error;
  }
  return "";
}

}  // namespace

std::string BeginEdit(const DriveFiles& files, int waitSeconds, FileLock& lock, void (*locked)()) {
  std::string error;
  switch (TakeLock(files.lock, true, true, waitSeconds * 1000, lock, error)) {
    case LockResult::Taken:
      if (locked != nullptr) locked();
      break;
    case LockResult::Busy:
      return "another program is editing the drive (" + files.lock + " is locked); nothing was changed; try again, " +
             "or give it longer with --wait SECONDS";
    case LockResult::Missing:
    case LockResult::Failed:
      return error;
  }
  return RepairDrive(files);
}

std::string RepairDrive(const DriveFiles& files) {
  std::string error = Recover(files);
  if (error.empty()) error = SettleLedger(files);
  if (!error.empty()) return error;
  for (const std::string& path : {files.control, files.doors, files.journal})
    for (const std::string& temp : TemporariesBeside(path)) RemoveFile(temp);
  return "";
}

std::vector<std::string> LeftoversOf(const DriveFiles& files) {
  std::vector<std::string> found;
  if (PathExists(files.journal))
    found.push_back(files.journal + " shows a replace of QVL.CTL and QVL.DAT left half done: the next edit "
                    "(`qvltool pledge`, `set`, `build`) finishes it; until then quovalen may read a mixed pair");
  for (const std::string& path : {files.control, files.doors, files.journal})
    for (const std::string& temp : TemporariesBeside(path))
      found.push_back(temp + " is a temporary left by an edit that was stopped: the next edit removes it");
  std::vector<LedgerEntry> entries;
  std::vector<std::string> problems;
  if (ReadLedger(files, entries, problems).empty())
    for (const LedgerEntry& entry : entries)
      if (entry.state == LedgerState::Pending)
        found.push_back(files.ledger + " holds an entry left pending by an edit that was stopped (slot " +
                        std::to_string(entry.slot) + ", $" + std::to_string(entry.amount) +
                        "): the next edit marks it applied or dropped, as QVL.DAT shows it");
  return found;
}

std::string ReadDriveFile(const std::string& path, size_t limit, std::string& bytes, uint64_t& size) {
  return ReadFileStart(path, limit, bytes, size);
}

std::string ReplaceDriveFiles(const DriveFiles& files, const std::string* control, const std::string* doors,
                              bool& unchanged) {
  unchanged = true;
  std::vector<std::pair<std::string, const std::string*>> wanted;
  if (control != nullptr) wanted.push_back({files.control, control});
  if (doors != nullptr) wanted.push_back({files.doors, doors});
  std::vector<Replace> replaces;
  std::vector<PendingFile> pending;
  std::string error;
  // Every temporary is complete and on the disk before any file is replaced.
  for (const auto& [path, bytes] : wanted) {
    std::string target = TargetOf(path, error);
    if (!error.empty()) break;
    PendingFile file;
    error = PrepareFile(target, *bytes, file);
    if (!error.empty()) break;
    pending.push_back(file);
    replaces.push_back({file.temp, target, ""});
  }
  if (!error.empty()) {
    for (const PendingFile& file : pending) DiscardFile(file);
    return error;
  }
  if (replaces.size() == 1) {
    bool replaced = false;
    error = CommitFile(pending[0], replaced);
    unchanged = !replaced;
    return error;
  }
  // Two files: a second name keeps each old file, and the journal says what
  // is under way, so that a failure or a kill between the two renames can be
  // undone or finished; the drive is never left a mixed pair.
  for (Replace& r : replaces) {
    if (!FactsOf(r.target).exists) continue;
    r.backup = UniqueBeside(r.target);
    error = LinkFile(r.target, r.backup);
    if (!error.empty()) break;
  }
  if (error.empty()) error = WriteFileAtomically(files.journal, JournalText(replaces));
  if (!error.empty()) {
    for (const Replace& r : replaces)
      if (!r.backup.empty()) RemoveFile(r.backup);
    for (const PendingFile& file : pending) DiscardFile(file);
    return error;
  }
  for (const Replace& r : replaces) {
    error = RenameFile(r.temp, r.target);
    if (!error.empty()) break;
    unchanged = false;
  }
  if (!error.empty()) {
    Undo(replaces);
    unchanged = true;
  } else {
    // Both renames are made; a directory not flushed is still a failure to
    // report, since the edit may not survive a power cut.
    for (const Replace& r : replaces) {
      std::string synced = SyncDirectory(ParentOf(r.target));
      if (error.empty()) error = synced;
    }
  }
  Forget(replaces, files.journal);
  return error;
}

std::string ReadLedger(const DriveFiles& files, std::vector<LedgerEntry>& entries,
                       std::vector<std::string>& problems) {
  entries.clear();
  if (!PathExists(files.ledger)) return "";
  std::string bytes;
  std::string error = ReadWholeFile(files.ledger, bytes);
  if (!error.empty()) return error;
  size_t complete = 0;
  entries = DecodeLedger(bytes, problems, complete);
  return "";
}

std::string RecordInLedger(const DriveFiles& files, LedgerEntry entry, const std::string& doors, bool& unchanged) {
  unchanged = true;
  entry.state = LedgerState::Pending;
  std::string line = EncodeLedgerLine(entry);
  uint64_t offset = 0;
  std::string error = AppendDurably(files.ledger, kLedgerStart, line, offset);
  if (!error.empty()) return error;
  entry.stateOffset = static_cast<size_t>(offset) + StateOffsetInLine(line);
  StepReached(PledgeStep::Appended);
  error = ReplaceDriveFiles(files, nullptr, &doors, unchanged);
  if (!error.empty()) {
    // A failure after the rename (flushing the directory) leaves the new file
    // in place: QVL.DAT itself says whether the entry counts. Left pending
    // when it cannot be read: the next edit decides.
    std::string now;
    if (ReadWholeFile(files.doors, now).empty()) {
      unchanged = AmountInDoors(now, entry) != static_cast<long>(entry.totalAfter);
      Mark(files, entry, unchanged ? LedgerState::Dropped : LedgerState::Applied);
    }
    return error;
  }
  StepReached(PledgeStep::Replaced);
  error = Mark(files, entry, LedgerState::Applied);
  if (!error.empty()) return error + " (the entry stays pending; the next edit of the drive marks it applied)";
  StepReached(PledgeStep::Marked);
  return "";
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
