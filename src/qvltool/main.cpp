// qvltool: makes, checks, edits and looks at the files of a quovalen pledge
// drive. Each subcommand is one row of the table below: its name, what it
// does, and a function that declares its own options and gives back the run.
#include <CLI/CLI.hpp>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "qvltool/bulletin_file.h"
#include "qvltool/check.h"
#include "qvltool/drive.h"
#include "drive/drive_files.h"
#include "drive/ledger_file.h"
#include "qvltool/edit.h"
#include "qvltool/pledges.h"
#include "data/control_file.h"
#include "data/door_table.h"
#include "drive/run_files.h"
#include "platform/tool_console.h"
#include "platform/tool_files.h"
#include "platform/tool_interrupt.h"
#include "text/cp437_text.h"
#include "text/decimal.h"
#include "text/text_string.h"
#include "qvltool/render.h"
#include "qvltool/show.h"

namespace {

constexpr int kDone = 0;
constexpr int kBadInput = 1;
constexpr int kUsage = 2;
constexpr int kMadeButThen = 4;  // the edit is made, but a step after it failed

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

int Fail(const std::string& message) {
  std::cerr << "qvltool: " << message << "\n";
  return kBadInput;
}
int Fail(const Status& status) { return Fail(status.message); }

// What a command ends with: done, or its failure said.
int Ended(const Status& status) { return status.ok() ? kDone : Fail(status); }

// A step after the commit failed: the edit stands, and the message says so
// first, so that it is not made a second time.
int MadeButThen(const std::string& made, const std::string& error) {
  std::cerr << "qvltool: " << made << ", but a step after it failed: " << error << "; do not make it again\n";
  return kMadeButThen;
}

void Warn(const std::string& message) { std::cerr << "qvltool: warning: " << message << "\n"; }

// A command's step that may end it: `Failed` when it did, `exitCode` then
// saying with what (its message said already); a step that went through
// leaves the command going on.
struct Step {
  bool failed = false;
  int exitCode = kDone;
};
Step Going() { return {}; }
Step Ending(int exitCode) { return {true, exitCode}; }
Step Stopping(const std::string& message) { return Ending(Fail(message)); }

// The drive's files in `dir`, or the message why they cannot be found.
Step Locate(const std::string& dir, DriveFiles& files) {
  Status status = LocateDrive(dir, files);
  return status.ok() ? Going() : Stopping(status.message);
}

// An argument as a message repeats it: cut to a readable length.
std::string Quoted(const std::string& text) {
  constexpr size_t kShown = 40;
  return "'" + (text.size() <= kShown ? text : text.substr(0, kShown) + "...") + "'";
}

// A directory argument that names no directory is a slip on the command line
// (a word in the wrong place, say), named as such before a drive is looked for.
// `isNeither` says what else the word could have been ("neither a slot, an
// amount nor"), or "not".
Step RefuseNoDirectory(const std::string& dir, const std::string& isNeither) {
  if (FactsOf(dir).directory) return Going();
  return Stopping(Quoted(dir) + " is " + isNeither + " an existing directory");
}

// The drive's directory as a message names it: as given, and by its whole
// path where that says more (the current directory, a drive's current folder).
std::string DirectoryNamed(const DriveFiles& files) {
  std::string whole = ParentOf(AbsolutePath(files.doors));
  if (files.dir.empty() || files.dir == ".") return "the current directory (" + whole + ")";
  return whole == files.dir ? files.dir : files.dir + " (" + whole + ")";
}

// An edit of the doors where QVL.DAT is missing, with QVL.CTL too or alone.
std::string MissingDoors(const DriveFiles& files) {
  if (!PathExists(files.control))
    return "there is no drive in " + DirectoryNamed(files) +
           ": QVL.CTL and QVL.DAT are both missing; `qvltool init" +
           (files.dir.empty() || files.dir == "." ? std::string() : " " + files.dir) + "` writes a starter drive";
  return AbsolutePath(files.doors) + " is missing (`qvltool init` writes a starter drive)";
}

// A command that edits or reads the doors needs QVL.DAT. Where neither of the
// drive's files is there the directory holds no drive, and nothing is made in
// it, not even the lock file.
Step RefuseNoDrive(const DriveFiles& files) {
  if (PathExists(files.doors)) return Going();
  return Stopping(MissingDoors(files));
}

// Takes the drive's lock for an edit, or says why not.
Step BeginDriveEdit(const DriveFiles& files, int waitSeconds, FileLock& lock) {
  // Ctrl-C ends the wait for the lock; the edit, once it holds the lock, is finished.
  EditWaits waits;
  waits.locked = HoldInterrupts;
  EditBegun begun = BeginEdit(files, waitSeconds, lock, waits);
  return begun.ready() ? Going() : Stopping(begun.status.message);
}

// Both files whole, or neither, under the lock the caller holds.
int WriteDrive(const Drive& drive, const DriveFiles& files) {
  if (drive.doors.empty()) Warn("no doors; quovalen stops on an empty QVL.DAT with error 100");
  std::string control = ControlBytes(drive), doors = DoorBytes(drive);
  EditState state = EditState::Unchanged;
  Status status = ReplaceDriveFiles(files, &control, &doors, state);
  if (status.ok()) return kDone;
  if (state == EditState::Made)
    return MadeButThen("the drive is written (" + files.control + " and " + files.doors + " are replaced)",
                       status.message);
  return Fail(status.message + (state == EditState::Unchanged ? "; the drive is unchanged" : ""));
}

std::string BaseNameOf(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether `output` names the file at `path`: the same file, or (one not there
// yet) the same name, in any case, in the same directory.
bool SameOrSameName(const std::string& output, const std::string& path) {
  PathFacts out = FactsOf(output);
  if (SameFile(out, FactsOf(path))) return true;
  return EqualIgnoringAsciiCase(BaseNameOf(output), BaseNameOf(path)) &&
         SameFile(FactsOf(ParentOf(output)), FactsOf(ParentOf(path)));
}

// The drive's bulletins as quovalen makes them from its QVL.CTL: their TOML
// key and host path, those that map to a file.
std::vector<std::pair<std::string, std::string>> BulletinsOf(const DriveFiles& files) {
  std::vector<std::pair<std::string, std::string>> bulletins;
  std::string bytes;
  uint64_t size = 0;
  if (!ReadDriveFile(files.control, kControlRecordSize, bytes, size).ok() || bytes.size() < kControlRecordSize)
    return bulletins;
  ControlRecord control;
  DecodeControl(reinterpret_cast<const unsigned char*>(bytes.data()), control);
  NormaliseControl(control);
  for (const auto& [key, name] :
       {std::pair{"colour_file", control.ColourFileName}, std::pair{"plain_file", control.PlainFileName}}) {
    Text dosPath = BulletinPath(control, name);
    std::string host;
    if (MapInDrive(files.dir, StringOf(dosPath), host).ok()) bulletins.emplace_back(key, host);
  }
  return bulletins;
}

// Refuses an output that would overwrite a file of a drive, by name in any
// case or by being the same file: the drive's own files in the output's
// directory, and the bulletins of the drives in `dirs` and there.
Step RefuseOutputOverDrive(const std::string& output, std::vector<std::string> dirs) {
  DriveFiles files;
  std::string dir = ParentOf(output);
  if (LocateDrive(dir, files).ok()) {
    PathFacts out = FactsOf(output);
    for (const std::string& path : {files.control, files.doors, files.lock, files.journal, files.ledger}) {
      std::string own = BaseNameOf(path);
      if (EqualIgnoringAsciiCase(BaseNameOf(output), own) || SameFile(out, FactsOf(path)))
        return Stopping(output + " is the drive's own " + own + ": write the output to a file of its own");
    }
  }
  dirs.push_back(dir);
  for (const std::string& drive : dirs) {
    if (!LocateDrive(drive, files).ok() || !PathExists(files.control)) continue;
    for (const auto& [key, path] : BulletinsOf(files))
      if (SameOrSameName(output, path))
        return Stopping(output + " is the drive's own " + key + ", a bulletin: write the output to a file of its own");
  }
  return Going();
}

// Refuses to replace a drive that is there, unless told to.
Step RefuseExisting(const DriveFiles& files, bool force, const char* how) {
  if (force) return Going();
  for (const std::string& path : {files.control, files.doors})
    if (PathExists(path))
      return Stopping(path + " exists; `" + how + " --force` replaces it (`qvltool dump` first keeps what it holds)");
  return Going();
}

// What a command that made the drive's lock file, or the directories of
// `init`, leaves when it fails: nothing of its own where no drive came of it.
void TakeBackWhereNoDrive(const DriveFiles& files, bool lockWasThere, FileLock& lock,
                          const std::vector<std::string>& made) {
  if (PathExists(files.control) || PathExists(files.doors)) return;
  ReleaseLock(lock);
  if (!lockWasThere) (void)RemoveFile(files.lock);
  RemoveMadeDirectories(made);
}

int Init(const std::string& dir, bool force, int waitSeconds) {
  std::vector<std::string> made;
  Status status = MakeDirectories(dir, made);
  if (!status.ok()) return Fail(status);
  DriveFiles files;
  FileLock lock;
  if (Step s = Locate(dir, files); s.failed) {
    RemoveMadeDirectories(made);
    return s.exitCode;
  }
  bool lockWasThere = PathExists(files.lock);
  Step s = BeginDriveEdit(files, waitSeconds, lock);
  if (!s.failed) s = RefuseExisting(files, force, "qvltool init");
  if (s.failed) {
    TakeBackWhereNoDrive(files, lockWasThere, lock, made);
    return s.exitCode;
  }
  std::vector<std::string> errors;
  Drive drive = ParseToml(kStarterDrive, "starter drive", errors);
  int code = WriteDrive(drive, files);
  if (code != kDone) TakeBackWhereNoDrive(files, lockWasThere, lock, made);
  if (code == kDone)
    std::cout << "wrote a starter drive: " << files.control << " and " << files.doors << "\n"
              << "next: `qvltool dump " << dir << " -o drive.toml`, edit drive.toml, then `qvltool build --force "
              << "drive.toml " << dir << "`; `qvltool check " << dir << "` before the nightly run\n";
  return code;
}

void PrintProblemsAsWarnings(const std::string& dir) {
  for (const Problem& problem : CheckDrive(dir, false)) Warn(problem.text);
}

// The drive's two files as quovalen reads them: at most one control record
// and 50 door records, with the files' sizes.
struct DriveBytes {
  std::string control, doors;
  uint64_t controlSize = 0, doorsSize = 0;
};

Status ReadDriveBytes(const DriveFiles& files, DriveBytes& bytes) {
  Status status = ReadDriveFile(files.control, kControlRecordSize, bytes.control, bytes.controlSize);
  if (status.ok()) status = ReadDriveFile(files.doors, kDoorSlots * kDoorRecordSize, bytes.doors, bytes.doorsSize);
  return status;
}

// A shared lock, where the drive has one, for a command that reads: what one
// edit left. Only another program's edit under way refuses it.
Step ReadLock(const DriveFiles& files, FileLock& lock) {
  if (TakeLock(files.lock, false, false, kDefaultLockWaitSeconds * 1000, lock).result == LockResult::Busy)
    return Stopping("another program is editing the drive (" + files.lock + " is locked); try again");
  return Going();
}

int Dump(const std::string& dir, const std::string& output) {
  DriveFiles files;
  Step s = RefuseNoDirectory(dir, "not");
  if (!s.failed) s = Locate(dir, files);
  if (!s.failed && !output.empty() && output != "-") s = RefuseOutputOverDrive(output, {dir});
  if (!s.failed) s = RefuseNoDrive(files);
  // Both files of one edit.
  FileLock lock;
  if (!s.failed) s = ReadLock(files, lock);
  if (s.failed) return s.exitCode;
  DriveBytes bytes;
  Status status = ReadDriveBytes(files, bytes);
  if (!status.ok()) return Fail(status);
  std::vector<std::string> warnings;
  std::string toml = DumpToml(ReadDrive(bytes.control, bytes.doors, bytes.doorsSize, warnings));
  for (const std::string& w : warnings) Warn(w);
  PrintProblemsAsWarnings(dir);
  if (output.empty() || output == "-") {
    std::cout << toml;
    return std::cout.flush() ? kDone : Fail("cannot write standard output");
  }
  HoldInterrupts();  // the output whole, or no temporary left beside it
  return Ended(WriteFileAtomically(output, toml));
}

int Build(const std::string& file, const std::string& dir, bool force, int waitSeconds) {
  if (Step s = RefuseNoDirectory(dir, "not"); s.failed) return s.exitCode;
  std::string text;
  Status status = ReadWholeFile(file, text);
  if (!status.ok()) return Fail(status);
  std::vector<std::string> errors;
  std::set<std::string> given;
  Drive drive = ParseToml(text, file, errors, &given);
  if (!errors.empty()) {
    for (const std::string& e : errors) std::cerr << e << "\n";
    return kBadInput;
  }
  DriveFiles files;
  FileLock lock;
  if (Step s = Locate(dir, files); s.failed) return s.exitCode;
  bool lockWasThere = PathExists(files.lock);
  Step s = BeginDriveEdit(files, waitSeconds, lock);
  if (!s.failed) s = RefuseExisting(files, force, "qvltool build");
  if (s.failed) {
    TakeBackWhereNoDrive(files, lockWasThere, lock, {});
    return s.exitCode;
  }
  DriveBytes old;
  if (!ReadDriveFile(files.control, kControlRecordSize, old.control, old.controlSize).ok()) old.control.clear();
  if (!ReadDriveFile(files.doors, kDoorSlots * kDoorRecordSize, old.doors, old.doorsSize).ok()) old.doors.clear();
  for (const std::string& w : DroppedFields(old.control, old.doors, old.doorsSize, given)) Warn(w);
  int code = WriteDrive(drive, files);
  if (code != kDone) TakeBackWhereNoDrive(files, lockWasThere, lock, {});
  return code;
}

// A slot number as given on the command line: 1 to 50, leading zeros taken
// as amounts take them.
bool ParseSlot(const std::string& text, int& slot) {
  uint32_t value = 0;
  if (!ParseDecimal(text, kDoorSlots, value) || value < 1) return false;
  slot = static_cast<int>(value);
  return true;
}

std::string NotASlot(const std::string& text) { return "slot must be a number from 1 to 50, not " + Quoted(text); }

// The ledger's entry of a sysop's pledge or payment: what it added to the slot.
LedgerEntry SysopEntry(const std::string& before, const std::string& after, int slot, bool paid,
                       const std::string& from) {
  const DoorField& field = paid ? kPaidField : kPledgedField;
  auto record = [slot](const std::string& doors) {
    return reinterpret_cast<const unsigned char*>(doors.data()) + static_cast<size_t>(slot - 1) * kDoorRecordSize;
  };
  LedgerEntry entry;
  entry.time = LedgerTimeNow();
  entry.source = "sysop";
  entry.kind = paid ? LedgerKind::Payment : LedgerKind::Pledge;
  entry.alias = SysopName(from);
  entry.slot = slot;
  Text name = TrimRight(FieldText(record(after), kNameField), kBlank);
  entry.door = LedgerText(StringOf(name));
  entry.totalAfter = FieldNumber(record(after), field);
  entry.amount = entry.totalAfter - FieldNumber(record(before), field);
  return entry;
}


// Reads QVL.DAT of `dir`, lets `change` edit its bytes, writes it back whole
// and shows the door's row with what it shows that was not asked for
// (`statusSet`: the status the edit set, or -1); nothing is written when the
// change refuses. With `from`, the change is a pledge or payment (`paid`)
// that the ledger records too, in the same step. `made` names the edit done
// ("the pledge is recorded").
int EditDoors(const std::string& dir, int slot, int waitSeconds, int statusSet, const std::string& made,
              const std::function<Status(std::string& doors, const DriveFiles& files)>& change,
              const std::string& from = "", bool paid = false) {
  DriveFiles files;
  FileLock lock;
  // Looked for before the lock is taken, which would make QVL.LCK where there is no drive.
  Step s = Locate(dir, files);
  if (!s.failed) s = RefuseNoDrive(files);
  if (!s.failed) s = BeginDriveEdit(files, waitSeconds, lock);
  if (!s.failed) s = RefuseNoDrive(files);
  if (s.failed) return s.exitCode;
  // The replace would keep the mode or the attribute, and quovalen would stop on the file.
  Status refused = ReplaceRefusal(LinkTarget(files.doors));
  if (!refused.ok()) return Fail(refused);
  if (FactsOf(files.doors).readOnlyMark)
    return Fail(files.doors + " " + kHasReadOnlyMark + ", DOS's read-only mark, so quovalen stops on it with error 5: `" +
                ClearReadOnlyCommand(files.doors) + "`, then edit again; nothing was changed");
  std::string doors;
  Status status = ReadDoorsForEdit(files, doors);
  if (!status.ok()) return Fail(status);
  std::string before = doors;
  status = change(doors, files);
  if (!status.ok()) return Fail(status);
  EditState state = EditState::Unchanged;
  if (from.empty()) {
    status = ReplaceDriveFiles(files, nullptr, &doors, state);
  } else {
    status = RecordInLedger(files, SysopEntry(before, doors, slot, paid, from), doors, state);
  }
  if (!status.ok() && state != EditState::Made) return Fail(status);
  std::string where = " (" + files.doors + " is replaced" + (from.empty() ? "" : ", the ledger's entry written") + ")";
  std::cout << ShownRow(doors, slot) << "\n";
  if (!std::cout.flush()) return MadeButThen(made + where, "its row could not be shown");
  for (const std::string& note : ShownNotes(doors, slot, statusSet)) std::cerr << "qvltool: " << note << "\n";
  return status.ok() ? kDone : MadeButThen(made + where, status.message);
}

int Pledges(const std::string& dir, bool csv) {
  DriveFiles files;
  Step s = RefuseNoDirectory(dir, "not");
  if (!s.failed) s = Locate(dir, files);
  if (!s.failed) s = RefuseNoDrive(files);
  // The ledger and QVL.DAT of one edit.
  FileLock lock;
  if (!s.failed) s = ReadLock(files, lock);
  if (s.failed) return s.exitCode;
  std::string doorBytes;
  uint64_t size = 0;
  Status status = ReadDriveFile(files.doors, kDoorSlots * kDoorRecordSize, doorBytes, size);
  if (!status.ok()) return Fail(status);
  // Summed as it is read: a ledger of any length costs the same memory.
  LedgerSums sums;
  unsigned long long pending = 0;
  std::vector<std::string> pendingNotes;
  LedgerScan scan;
  scan.visit = [&](const LedgerEntry& e) {
    AddToSums(sums, e);
    if (e.state == LedgerState::Pending && ++pending <= kNamedLedgerProblems)
      pendingNotes.push_back(files.ledger + ": a " + (e.kind == LedgerKind::Pledge ? "pledge" : "payment") + " of $" +
                             std::to_string(e.amount) + " to slot " + std::to_string(e.slot) +
                             " is pending (its edit was stopped); the next edit of the drive settles it; it is not "
                             "counted");
  };
  status = ScanLedgerFile(files.ledger, scan);
  if (!status.ok()) return Fail(status);
  for (const std::string& problem : scan.problems) Warn(files.ledger + ": " + problem + "; it is not counted");
  for (const std::string& note : pendingNotes) Warn(note);
  if (pending > kNamedLedgerProblems)
    Warn(files.ledger + ": and " + std::to_string(pending - kNamedLedgerProblems) + " more pending entries");
  std::vector<LedgerSum> doors = DoorSums(sums), callers = CallerSums(sums);
  std::vector<std::string> differences = DoorsAgainstLedger(doorBytes, doors);
  if (csv) {
    for (const std::string& d : differences) Warn(d);
    std::cout << PledgesCsv(doors, callers);
  } else {
    std::cout << PledgesTable(doors, callers);
    if (!differences.empty()) {
      std::cout << "\nQVL.DAT differs from the ledger (the bulletin shows QVL.DAT):\n";
      for (const std::string& d : differences) std::cout << d << "\n";
    }
  }
  return std::cout.flush() ? kDone : Fail("cannot write standard output");
}

int Check(const std::string& dir) {
  if (Step s = RefuseNoDirectory(dir, "not"); s.failed) return s.exitCode;
  std::vector<Problem> problems = CheckDrive(dir);
  int stops = 0;
  for (const Problem& problem : problems) {
    std::cout << (problem.stopsTheRun ? "error: " : "warning: ") << problem.text << "\n";
    stops += problem.stopsTheRun ? 1 : 0;
  }
  if (stops > 0) {
    std::cout << "quovalen would stop or do harm in " << dir << ": " << stops << " problem" << (stops > 1 ? "s" : "")
              << " to mend first\n";
    return kBadInput;
  }
  std::cout << "quovalen would go through in " << dir << "\n";
  return kDone;
}

int Show(const std::string& file, bool plain) {
  std::string bytes;
  Status status = ReadBulletinFile(file, "show", bytes);
  if (!status.ok()) return Fail(status);
  std::cout << ShowBulletin(bytes, plain);
  if (!plain) std::cout << "\x1b[0m";  // leave the terminal as it was
  return std::cout.flush() ? kDone : Fail("cannot write standard output");
}

int Render(const std::string& file, const std::string& output) {
  // The drive of the current directory, and the bulletin's own.
  if (Step s = RefuseOutputOverDrive(output, {".", ParentOf(file)}); s.failed) return s.exitCode;
  if (SameFile(FactsOf(file), FactsOf(output)))
    return Fail(output + " is the bulletin to render: write the picture to a file of its own");
  return Ended(RenderBulletin(file, output));
}

// One subcommand: `define` declares its options on `command` and gives back
// the function that runs it with what the command line set.
using Run = std::function<int()>;
struct Subcommand {
  const char* name;
  const char* description;
  Run (*define)(CLI::App& command);
};

void DirArgument(CLI::App& command, std::string& dir) {
  command.add_option("DIR", dir, "directory of the drive (default: the current one)")->type_name("DIR");
}

struct DriveOptions {
  std::string dir = ".";
  std::string file;    // the document (build), or the output (dump)
  bool force = false;
  int wait = kDefaultLockWaitSeconds;
};

struct AmountOptions {
  std::string slot, amount, dir = ".", from;
  int wait = kDefaultLockWaitSeconds;
};

void WaitOption(CLI::App& command, int& wait) {
  command.add_option("--wait", wait, "seconds to wait for another edit of the drive to finish")
      ->type_name("SECONDS")
      ->check(CLI::Range(0, 3600));
}

struct BulletinOptions {
  std::string file, output;
  bool plain = false;
};

Run DefineAmount(CLI::App& c, bool paid) {
  auto o = std::make_shared<AmountOptions>();
  c.add_option("SLOT", o->slot, "the door's slot, 1 to 50")->required();
  c.add_option("AMOUNT", o->amount, "whole dollars, 1 to 65535")->required();
  DirArgument(c, o->dir);
  WaitOption(c, o->wait);
  CLI::Option* from =
      c.add_option("--from", o->from, "who pledged or paid: the entry goes into the ledger too")->type_name("NAME");
  return [o, paid, from] {
    const DoorField& field = paid ? kPaidField : kPledgedField;
    int slot = 0;
    unsigned amount = 0;
    if (!ParseSlot(o->slot, slot)) return Fail(NotASlot(o->slot));
    Status parsed = ParseAddedAmount(field, o->amount, amount);
    if (!parsed.ok()) return Fail(parsed);
    if (Step s = RefuseNoDirectory(o->dir, "neither a slot, an amount nor"); s.failed) return s.exitCode;
    if (from->count() > 0 && SysopName(o->from).empty()) return Fail("--from needs a name, not blanks");
    // As long as a board's alias at most, so that its ledger line stays one.
    if (SysopName(o->from).size() > 255) return Fail("--from takes a name of at most 255 bytes");
    return EditDoors(
        o->dir, slot, o->wait, -1, paid ? "the payment is recorded" : "the pledge is recorded",
        [&](std::string& doors, const DriveFiles&) { return AddAmount(doors, slot, field, amount); }, o->from, paid);
  };
}

// The ledger's lines that count for the slot: applied, or pending until the
// next edit decides.
// Counted as they are read: a ledger of any length costs the same memory.
Status LedgerLinesOf(const DriveFiles& files, int slot, int& lines) {
  lines = 0;
  LedgerScan scan;
  scan.visit = [&](const LedgerEntry& e) { lines += e.slot == slot && e.state != LedgerState::Dropped ? 1 : 0; };
  return ScanLedgerFile(files.ledger, scan);
}

Run DefineSet(CLI::App& c) {
  auto words = std::make_shared<std::vector<std::string>>();
  auto wait = std::make_shared<int>(kDefaultLockWaitSeconds);
  auto force = std::make_shared<bool>(false);
  WaitOption(c, *wait);
  c.add_flag("--force", *force, "rename or blank a door that has pledges, payments or ledger lines");
  c.add_option("SLOT KEY=VALUE... [DIR]", *words, "the slot, then its fields, then the drive's directory")
      ->required()
      ->expected(2, -1)
      ->type_name("");
  return [words, wait, force] {
    int slot = 0;
    if (!ParseSlot(words->front(), slot)) return Fail(NotASlot(words->front()));
    std::vector<std::string> fields(words->begin() + 1, words->end());
    std::string dir = ".";
    if (fields.back().find('=') == std::string::npos) {
      dir = fields.back();
      fields.pop_back();
      if (Step s = RefuseNoDirectory(dir, "neither KEY=VALUE nor"); s.failed) return s.exitCode;
    }
    if (fields.empty()) return Fail("set needs at least one KEY=VALUE");
    std::vector<FieldChange> changes;
    int statusSet = -1;
    bool renames = false;
    for (const std::string& field : fields) {
      FieldChange change;
      Status parsed = ParseFieldChange(field, change);
      if (!parsed.ok()) return Fail(parsed);
      if (change.field == &kStatusField) statusSet = static_cast<int>(change.number);
      renames = renames || change.field == &kNameField;
      changes.push_back(change);
    }
    return EditDoors(dir, slot, *wait, statusSet, "the change is saved", [&](std::string& doors, const DriveFiles& files) {
      if (!*force && renames) {
        int lines = 0;
        Status counted = LedgerLinesOf(files, slot, lines);
        if (!counted.ok())
          return Failure(counted.message + "; nothing was changed: --force sets the name without looking at the ledger",
                         counted.hostError);
        Status taken = AmountsTakenByRename(doors, slot, changes, lines);
        if (!taken.ok()) return taken;
      }
      SetFields(doors, slot, changes);
      return Done();
    });
  };
}

const Subcommand kSubcommands[] = {
    {"init", "write a starter QVL.CTL and QVL.DAT into DIR (made if missing)",
     [](CLI::App& c) -> Run {
       auto o = std::make_shared<DriveOptions>();
       DirArgument(c, o->dir);
       c.add_flag("--force", o->force, "replace a drive that is there");
       WaitOption(c, o->wait);
       return [o] { return Init(o->dir, o->force, o->wait); };
     }},
    {"dump", "both files of DIR as one TOML document, with what would stop quovalen as warnings",
     [](CLI::App& c) -> Run {
       auto o = std::make_shared<DriveOptions>();
       DirArgument(c, o->dir);
       c.add_option("-o,--output", o->file, "write to FILE instead of standard output")->type_name("FILE");
       return [o] { return Dump(o->dir, o->file); };
     }},
    {"build", "QVL.CTL and QVL.DAT in DIR from a TOML document",
     [](CLI::App& c) -> Run {
       auto o = std::make_shared<DriveOptions>();
       c.add_option("FILE", o->file, "the TOML document")->required()->type_name("FILE");
       DirArgument(c, o->dir);
       c.add_flag("--force", o->force, "replace a drive that is there");
       WaitOption(c, o->wait);
       return [o] { return Build(o->file, o->dir, o->force, o->wait); };
     }},
    {"pledge", "add AMOUNT dollars to the pledged amount of door SLOT",
     [](CLI::App& c) { return DefineAmount(c, false); }},
    {"pay", "add AMOUNT dollars to the paid amount of door SLOT", [](CLI::App& c) { return DefineAmount(c, true); }},
    {"set", "set fields of door SLOT: name, status, cost, pledged, paid (KEY=VALUE ... [DIR])", DefineSet},
    {"pledges", "who pledged and paid what, per door and per caller, from the ledger of DIR",
     [](CLI::App& c) -> Run {
       auto o = std::make_shared<DriveOptions>();
       auto csv = std::make_shared<bool>(false);
       DirArgument(c, o->dir);
       c.add_flag("--csv", *csv, "as CSV for a spreadsheet");
       return [o, csv] { return Pledges(o->dir, *csv); };
     }},
    {"check", "say what would make tonight's quovalen run in DIR stop or do harm",
     [](CLI::App& c) -> Run {
       auto o = std::make_shared<DriveOptions>();
       DirArgument(c, o->dir);
       return [o] { return Check(o->dir); };
     }},
    {"show", "a bulletin on this terminal, as callers see it",
     [](CLI::App& c) -> Run {
       auto o = std::make_shared<BulletinOptions>();
       c.add_option("FILE", o->file, "the bulletin")->required()->type_name("FILE");
       c.add_flag("--plain", o->plain, "drop the colour escape sequences");
       return [o] { return Show(o->file, o->plain); };
     }},
    {"render", "a bulletin as a PNG picture of 80 columns",
     [](CLI::App& c) -> Run {
       auto o = std::make_shared<BulletinOptions>();
       c.add_option("FILE", o->file, "the bulletin")->required()->type_name("FILE");
       c.add_option("-o,--output", o->output, "the PNG file to write")->required()->type_name("FILE");
       return [o] { return Render(o->file, o->output); };
     }},
};

std::string SubcommandNames() {
  std::string names;
  for (const Subcommand& s : kSubcommands) names += (names.empty() ? "" : ", ") + std::string(s.name);
  return names;
}

}  // namespace

int main(int argc, char** givenArgv) {
  std::vector<std::string> arguments = Utf8Arguments(argc, givenArgv);
  std::vector<char*> argvUtf8;
  for (std::string& argument : arguments) argvUtf8.push_back(argument.data());
  argvUtf8.push_back(nullptr);
  char** argv = argvUtf8.data();
  // Past a file-size limit a write fails (and is reported, its temporary
  // removed) instead of the tool being ended halfway.
  KeepFileSizeLimitFromEndingTheTool();
  // What qvltool writes is UTF-8, the same bytes on every host.
  UseUtf8Console();
  EndOnInterrupt("qvltool: interrupted; nothing was changed\n");
  CLI::App app{"qvltool: makes, checks, edits and looks at the files of a quovalen pledge drive", "qvltool"};
  app.require_subcommand(1);
  // Options are "-o" and "--wait" on every host: on Windows a path may begin
  // with "/" too, and is a path there.
  app.allow_windows_style_options(false);
  app.set_version_flag("--version", "qvltool " QUOVALEN_VERSION);

  if (argc >= 2 && argv[1][0] != '-') {
    bool known = false;
    for (const Subcommand& s : kSubcommands) known = known || std::string(argv[1]) == s.name;
    if (!known) {
      std::cerr << "qvltool: unknown subcommand '" << argv[1] << "'; the subcommands are " << SubcommandNames()
                << " (qvltool --help tells more)\n";
      return kUsage;
    }
  }
  std::vector<std::pair<CLI::App*, Run>> runs;
  for (const Subcommand& s : kSubcommands) {
    CLI::App* command = app.add_subcommand(s.name, s.description);
    runs.emplace_back(command, s.define(*command));
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    int code = app.exit(e);
    return code == 0 ? kDone : kUsage;
  }
  for (auto& [command, run] : runs)
    if (*command) return run();
  return kUsage;
}
