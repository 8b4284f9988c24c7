/*
 * Sets up a small pledge drive, on the disk or in memory, and checks what an edit with failing
 * file operations leaves of it. The TestDrive constructor writes the old inputs and a ledger,
 * fills in the paths in `files` and last records what lies around the drive. Read, Write, Exists
 * and Snapshot hide which medium is in use, so the same checks serve both. The functions that take
 * a FaultyToolFiles judge a run by the calls it recorded, in their order.
 */
#include "support/fault_drive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "drive/drive_names.h"
#include "drive/edit.h"
#include "drive/ledger_file.h"
#include "drive/leftovers.h"
#include "support/fixtures.h"
#include "support/host_errors.h"

namespace {

std::string Slashed(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

}  // namespace

// Only CHARLIE's amount varies, so the doors files before and after a pledge differ in that door
// alone.
std::string DoorsPledged(uint16_t pledged) {
  return DoorFile({{"ALPHA", 0, 100, 0, 0}, {"BRAVO", 1, 50, 5, 0}, {"CHARLIE", 0, 100, pledged, 0}});
}

// The time is fixed, so the same arguments give the same ledger line each time and files can be
// compared byte for byte.
LedgerEntry Entry(unsigned amount, unsigned totalAfter, LedgerState state) {
  return LedgerEntry{.time = "2026-12-23T10:15:07Z",
                     .source = "door",
                     .kind = LedgerKind::Pledge,
                     .node = "1",
                     .user = "7",
                     .alias = "Night Owl",
                     .realName = "Ann Example",
                     .slot = kFaultSlot,
                     .door = "CHARLIE",
                     .amount = amount,
                     .totalAfter = totalAfter,
                     .state = state};
}

// Either step `n` alone fails, or `n` and those after it. The error is that of a failed write
// whichever operation fails, its number and text taken from the same pair so that they match.
ToolFault FaultAt(long n, bool onward) {
  ToolFault fault;
  if (onward)
    fault.onwardFrom = n;
  else
    fault.at = {n};
  fault.hostError = static_cast<int>(HostErrorFor(HostFault::IoError, FaultOp::Write));
  fault.hostText = HostErrorText(HostFault::IoError, FaultOp::Write);
  return fault;
}

std::string Trace(long n, bool onward) {
  return std::string(onward ? "every step from " : "step ") + std::to_string(n) + " fails";
}

const char* DriveMediumName(DriveMedium medium) { return medium == DriveMedium::Memory ? "Memory" : "Disk"; }

TestDrive::TestDrive(DriveMedium medium)
    : medium(medium),
      base(medium == DriveMedium::Memory ? static_cast<ToolFileOperations&>(memory) : DefaultToolFileOperations()),
      onMedium(base),
      dir(root / "drive"),
      oldControl(ControlFile("OUT", "QVLCOL.ANS", "QVLPLAIN.ASC")),
      newControl(ControlFile("OUT", "NEWCOL.ANS", "NEWPLAIN.ASC")),
      oldDoors(DoorsPledged(kPledgedBefore)),
      newDoors(DoorsPledged(kPledgedBefore + kPledge)) {
  // Lies beside the drive, on the disk for either medium, so that Outside() has a file whose
  // change or loss would show.
  WriteFile(root / "notes.txt", "the sysop's own\r\n");
  // One applied pledge of the whole amount, so the ledger's total agrees with the old doors file.
  ledgerBefore =
      std::string(kLedgerStart) + EncodeLedgerLine(Entry(kPledgedBefore, kPledgedBefore, LedgerState::Applied));
  if (medium == DriveMedium::Memory) {
    memory.MakeDirectory(dir + "/OUT");
  } else {
    std::filesystem::create_directories(PathOf(dir + "/OUT"));
  }
  Write(dir + "/QVL.CTL", oldControl);
  Write(dir + "/QVL.DAT", oldDoors);
  Write(dir + "/" + kLedgerName, ledgerBefore);
  if (medium == DriveMedium::Memory) {
    // The host's look-up of the names reads the disk; in memory the names
    // are the drive's exact ones.
    files.dir = dir;
    Status status = OpenDirectory(dir, *files.directory);
    // A fatal assertion cannot be used in a constructor, so a failure is recorded here and the
    // set-up goes on.
    EXPECT_TRUE(status.ok()) << status.message;
    files.control = JoinPath(dir, "QVL.CTL");
    files.doors = JoinPath(dir, "QVL.DAT");
    files.lock = JoinPath(dir, kDriveLockName);
    files.journal = JoinPath(dir, kDriveJournalName);
    files.ledger = JoinPath(dir, kLedgerName);
  } else {
    Status status = LocateDrive(dir, files);
    EXPECT_TRUE(status.ok()) << status.message;
  }
  // Taken after the set-up's last write; ExpectOnlyTheDriveTouched compares with it.
  outside = Outside();
}

std::string TestDrive::Read(const std::string& path) const {
  return medium == DriveMedium::Memory ? memory.Bytes(path) : ReadFile(path);
}

void TestDrive::Write(const std::string& path, const std::string& bytes) {
  if (medium == DriveMedium::Memory)
    memory.PutFile(path, bytes);
  else
    WriteFile(path, bytes);
}

bool TestDrive::Exists(const std::string& path) const {
  return medium == DriveMedium::Memory ? memory.Named(path) : FileExists(path);
}

std::map<std::string, std::string> TestDrive::Snapshot() const {
  return medium == DriveMedium::Memory ? memory.Files(dir) : FilesUnder(dir);
}

// Reads the disk for a drive in memory too, which is how a stray write beside it would be noticed.
// erase returns the next entry, so the loop goes on from a valid iterator.
std::map<std::string, std::string> TestDrive::Outside() const {
  std::map<std::string, std::string> found = FilesUnder(root.path());
  for (auto it = found.begin(); it != found.end();)
    it = it->first.rfind("drive", 0) == 0 ? found.erase(it) : std::next(it);
  return found;
}

// Checks the paths the calls named, then the files themselves. The "/" after `mine` keeps a
// neighbour such as drive2 from passing as part of the drive. Calls without a path are passed
// over.
void TestDrive::ExpectOnlyTheDriveTouched(const FaultyToolFiles& faulty) const {
  std::string mine = Slashed(AbsolutePath(dir));
  for (const ToolFileCall& call : faulty.calls()) {
    if (call.path.empty()) continue;
    std::string path = Slashed(AbsolutePath(call.path));
    EXPECT_TRUE(path == mine || path.rfind(mine + "/", 0) == 0)
        << ToolFileOpName(call.op) << " names " << call.path << ", outside " << dir;
  }
  EXPECT_EQ(Outside(), outside);
  // A drive in memory has nothing on the disk, before an edit or after.
  if (medium == DriveMedium::Memory) {
    EXPECT_FALSE(std::filesystem::exists(PathOf(dir))) << dir << " is on the disk";
  }
}

std::vector<LedgerEntry> TestDrive::Entries() const {
  std::vector<LedgerEntry> entries;
  LedgerScan scan;
  scan.visit = [&](const LedgerEntry& entry) { entries.push_back(entry); };
  Status status = ScanLedgerFile(files.ledger, scan);
  EXPECT_TRUE(status.ok()) << status.message;
  EXPECT_TRUE(scan.problems.empty());
  return entries;
}

// The first beginning may still change the drive, clearing up after a stopped edit; the second
// must find nothing more to do. The lock is released within each turn, before the next one takes
// it.
void TestDrive::NextEdit() const {
  for (int time = 0; time < 2; ++time) {
    std::map<std::string, std::string> before = Snapshot();
    FileLock lock;
    std::string note;
    Status begun = BeginEdit(files, 0, lock, note);
    EXPECT_TRUE(begun.ok()) << begun.message;
    ReleaseLock(lock);
    if (time == 1) {
      EXPECT_EQ(Snapshot(), before) << "a second edit changed the drive again";
    }
  }
}

// `strays` may be left but need not be, while a journal set aside must be there exactly when
// `setAside` says so. Such a journal's name is "QVL.BAD." and 6 more characters, 14 in all.
// LeftoversOf must then name just as many files as the listing found, none of them stopping a run.
void TestDrive::ExpectNoLeftovers(const std::vector<std::string>& strays, bool setAside) const {
  std::vector<std::string> own = {"OUT", "QVL.CTL", "QVL.DAT", "QVL.LCK", kLedgerName};
  std::vector<std::string> left;
  int asides = 0;
  for (const std::string& name : medium == DriveMedium::Memory ? memory.NamesIn(dir) : ListDirectory(dir)) {
    if (std::find(own.begin(), own.end(), name) != own.end()) continue;
    if (name.size() == 14 && name.rfind("QVL.BAD.", 0) == 0) {
      ++asides;
      continue;
    }
    left.push_back(dir + "/" + name);
  }
  EXPECT_EQ(asides, setAside ? 1 : 0) << "journals set aside";
  for (const std::string& path : left) {
    bool allowed = false;
    for (const std::string& stray : strays) allowed = allowed || Slashed(stray) == Slashed(path);
    EXPECT_TRUE(allowed) << path << " is left in the drive";
  }
  std::vector<Leftover> named = LeftoversOf(files);
  EXPECT_EQ(named.size(), left.size() + static_cast<size_t>(asides));
  int namedAsides = 0;
  for (const Leftover& leftover : named) {
    EXPECT_FALSE(leftover.stopsTheRun) << leftover.text;
    if (leftover.text.find(" is a journal an edit set aside") != std::string::npos) {
      ++namedAsides;
      continue;
    }
    EXPECT_NE(leftover.text.find(" is a temporary left by an edit that was stopped"), std::string::npos)
        << leftover.text;
  }
  EXPECT_EQ(namedAsides, asides);
}

// The files these calls could not remove may remain, so the paths can serve as `strays` in
// ExpectNoLeftovers.
std::vector<std::string> FailedRemoves(const FaultyToolFiles& faulty) {
  std::vector<std::string> paths;
  for (const ToolFileCall& call : faulty.Failed())
    if (call.op == ToolFileOp::Remove) paths.push_back(call.path);
  return paths;
}

// True when a call failed, with one exception: a directory sync directly after the journal's
// successful removal. Remove of the journal done and the sync failed gives false; if the Remove
// fails too, or any other call does, the answer is true.
bool Reported(const FaultyToolFiles& faulty, const DriveFiles& files) {
  const std::vector<ToolFileCall>& calls = faulty.calls();
  for (size_t i = 0; i < calls.size(); ++i) {
    if (!calls[i].failed) continue;
    bool afterJournal = calls[i].op == ToolFileOp::SyncDirectory && i > 0 && calls[i - 1].op == ToolFileOp::Remove &&
                        calls[i - 1].path == files.journal && !calls[i - 1].failed;
    if (!afterJournal) return true;
  }
  return false;
}

// Failed calls are included, in the order they were made.
std::vector<ToolFileOp> Ops(const FaultyToolFiles& faulty) {
  std::vector<ToolFileOp> ops;
  for (const ToolFileCall& call : faulty.calls()) ops.push_back(call.op);
  return ops;
}
