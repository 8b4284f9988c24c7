// The drive's edits in-process against a file layer that fails: a pledge's
// recording, the replace of both files and the repairs the next edit makes,
// each with a fault at each of its steps in turn (once, and from there on as a
// disk that has gone away does), until the edit goes through with none. After
// each, the call must say how far it went, nothing outside the drive may have
// changed, and the next edit, with the faults off, must leave the drive whole:
// QVL.CTL and QVL.DAT both old or both new, a pledge's line applied exactly
// when QVL.DAT counts it and dropped otherwise, no journal, no temporary (but
// one whose removal was the step that failed), nothing for `check` to name.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "data/ledger.h"
#include "drive/drive_files.h"
#include "drive/ledger_file.h"
#include "support/faulty_tool_files.h"
#include "support/fixtures.h"
#include "support/host_errors.h"
#include "support/temp_dir.h"

namespace {

constexpr int kSlot = 3;
constexpr unsigned kPledgedBefore = 20, kPledge = 15;

std::string DoorsPledged(uint16_t pledged) {
  return DoorFile({{"ALPHA", 0, 100, 0, 0}, {"BRAVO", 1, 50, 5, 0}, {"CHARLIE", 0, 100, pledged, 0}});
}

LedgerEntry Entry(unsigned amount, unsigned totalAfter, LedgerState state) {
  LedgerEntry entry;
  entry.time = "2026-12-23T10:15:07Z";
  entry.source = "door";
  entry.kind = LedgerKind::Pledge;
  entry.node = "1";
  entry.user = "7";
  entry.alias = "Night Owl";
  entry.realName = "Ann Example";
  entry.slot = kSlot;
  entry.door = "CHARLIE";
  entry.amount = amount;
  entry.totalAfter = totalAfter;
  entry.state = state;
  return entry;
}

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

std::string Slashed(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// A drive in drive/ of a scratch directory, with a file of the sysop's beside it.
struct TestDrive {
  TempDir root;
  std::string dir = root / "drive";
  DriveFiles files;
  std::string oldControl = ControlFile("OUT", "QVLCOL.ANS", "QVLPLAIN.ASC");
  std::string newControl = ControlFile("NEWOUT", "QVLCOL.ANS", "QVLPLAIN.ASC");
  std::string oldDoors = DoorsPledged(kPledgedBefore);
  std::string newDoors = DoorsPledged(kPledgedBefore + kPledge);
  std::string ledgerBefore;
  std::map<std::string, std::string> outside;

  TestDrive() {
    std::filesystem::create_directory(PathOf(dir));
    WriteFile(root / "notes.txt", "the sysop's own\r\n");
    WriteFile(dir + "/QVL.CTL", oldControl);
    WriteFile(dir + "/QVL.DAT", oldDoors);
    ledgerBefore = std::string(kLedgerStart) + EncodeLedgerLine(Entry(kPledgedBefore, kPledgedBefore,
                                                                      LedgerState::Applied));
    WriteFile(dir + "/" + kLedgerName, ledgerBefore);
    Status status = LocateDrive(dir, files);
    EXPECT_TRUE(status.ok()) << status.message;
    outside = Outside();
  }

  std::map<std::string, std::string> Outside() const {
    std::map<std::string, std::string> found = FilesUnder(root.path());
    for (auto it = found.begin(); it != found.end();)
      it = it->first.rfind("drive", 0) == 0 ? found.erase(it) : std::next(it);
    return found;
  }

  // Every path an operation named is the drive's directory or in it.
  void ExpectOnlyTheDriveTouched(const FaultyToolFiles& faulty) const {
    std::string mine = Slashed(AbsolutePath(dir));
    for (const ToolFileCall& call : faulty.calls()) {
      if (call.path.empty()) continue;
      std::string path = Slashed(AbsolutePath(call.path));
      EXPECT_TRUE(path == mine || path.rfind(mine + "/", 0) == 0)
          << ToolFileOpName(call.op) << " names " << call.path << ", outside " << dir;
    }
    EXPECT_EQ(Outside(), outside);
  }

  // The drive's entries in the ledger.
  std::vector<LedgerEntry> Entries() const {
    std::vector<LedgerEntry> entries;
    LedgerScan scan;
    scan.visit = [&](const LedgerEntry& entry) { entries.push_back(entry); };
    Status status = ScanLedgerFile(files.ledger, scan);
    EXPECT_TRUE(status.ok()) << status.message;
    EXPECT_TRUE(scan.problems.empty());
    return entries;
  }

  // The next edit with the faults off: it starts, and a second one after it
  // changes nothing more (nothing is settled twice).
  void NextEdit() const {
    for (int time = 0; time < 2; ++time) {
      std::map<std::string, std::string> before = FilesUnder(dir);
      FileLock lock;
      EditBegun begun = BeginEdit(files, 0, lock);
      EXPECT_EQ(begun.start, EditStart::Ready) << begun.status.message;
      ReleaseLock(lock);
      if (time == 1) {
        EXPECT_EQ(FilesUnder(dir), before) << "a second edit changed the drive again";
      }
    }
  }

  // What is in the drive besides its own files must be among `strays`: files
  // whose removal was a step that failed. `check` names each of them and
  // nothing else.
  void ExpectNoLeftovers(const std::vector<std::string>& strays) const {
    std::vector<std::string> own = {"QVL.CTL", "QVL.DAT", "QVL.LCK", kLedgerName};
    std::vector<std::string> left;
    for (const std::string& name : ListDirectory(dir))
      if (std::find(own.begin(), own.end(), name) == own.end()) left.push_back(dir + "/" + name);
    for (const std::string& path : left) {
      bool allowed = false;
      for (const std::string& stray : strays) allowed = allowed || Slashed(stray) == Slashed(path);
      EXPECT_TRUE(allowed) << path << " is left in the drive";
    }
    std::vector<Leftover> named = LeftoversOf(files);
    EXPECT_EQ(named.size(), left.size());
    for (const Leftover& leftover : named) {
      EXPECT_FALSE(leftover.stopsTheRun) << leftover.text;
      EXPECT_NE(leftover.text.find(" is a temporary left by an edit that was stopped"), std::string::npos)
          << leftover.text;
    }
  }
};

// The paths whose removal failed.
std::vector<std::string> FailedRemoves(const FaultyToolFiles& faulty) {
  std::vector<std::string> paths;
  for (const ToolFileCall& call : faulty.Failed())
    if (call.op == ToolFileOp::Remove) paths.push_back(call.path);
  return paths;
}

// Whether a step failed whose failure the edit must report: every one but
// those after the drive is whole whose failure nothing needs to know of, the
// removal of an old file's second name (left then for `check` to name) and
// the flush of the directory after the journal is gone.
bool Reported(const FaultyToolFiles& faulty, const DriveFiles& files) {
  const std::vector<ToolFileCall>& calls = faulty.calls();
  for (size_t i = 0; i < calls.size(); ++i) {
    if (!calls[i].failed) continue;
    bool secondName = calls[i].op == ToolFileOp::Remove && calls[i].path != files.journal;
    bool afterJournal = calls[i].op == ToolFileOp::SyncDirectory && i > 0 && calls[i - 1].op == ToolFileOp::Remove &&
                        calls[i - 1].path == files.journal && !calls[i - 1].failed;
    if (!secondName && !afterJournal) return true;
  }
  return false;
}

std::vector<ToolFileOp> Ops(const FaultyToolFiles& faulty) {
  std::vector<ToolFileOp> ops;
  for (const ToolFileCall& call : faulty.calls()) ops.push_back(call.op);
  return ops;
}

std::string Trace(long n, bool onward, const FaultyToolFiles* faulty = nullptr) {
  std::string text = std::string(onward ? "every step from " : "step ") + std::to_string(n) + " fails";
  if (faulty != nullptr && !faulty->Failed().empty())
    text += std::string(" (first: ") + ToolFileOpName(faulty->Failed()[0].op) + " " + faulty->Failed()[0].path + ")";
  return text;
}

using Op = ToolFileOp;

// A pledge's steps: its line added pending and flushed, QVL.DAT's temporary
// written and flushed, put in QVL.DAT's place (the commit point), the
// directory flushed, the line marked applied.
const std::vector<Op> kPledgeSteps = {Op::Append, Op::CreateTemporary, Op::Write, Op::KeepReplaced, Op::Flush,
                                      Op::Close,  Op::ReplaceByTemporary, Op::SyncDirectory, Op::Overwrite};
constexpr long kPledgeCommit = 7;

TEST(PledgeFaultTest, AFaultAtEachStepThenTheNextEditSettlesIt) {
  for (bool onward : {false, true}) {
    for (long n = 1;; ++n) {
      SCOPED_TRACE(Trace(n, onward));
      ASSERT_LE(n, 40) << "the pledge never went through";
      TestDrive drive;
      FaultyToolFiles faulty(DefaultToolFileOperations(), FaultAt(n, onward));
      EditState state = EditState::HalfDone;
      Status status;
      {
        UsingToolFiles using_(faulty);
        status = RecordInLedger(drive.files, Entry(kPledge, kPledgedBefore + kPledge, LedgerState::Pending),
                                drive.newDoors, state);
      }
      drive.ExpectOnlyTheDriveTouched(faulty);
      if (faulty.Failed().empty()) {
        EXPECT_TRUE(status.ok()) << status.message;
        EXPECT_EQ(state, EditState::Made);
        EXPECT_EQ(Ops(faulty), kPledgeSteps);
        EXPECT_EQ(n, static_cast<long>(kPledgeSteps.size()) + 1);
        std::vector<LedgerEntry> entries = drive.Entries();
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[1].state, LedgerState::Applied);
        break;
      }
      ASSERT_EQ(faulty.Failed()[0].op, kPledgeSteps[static_cast<size_t>(n - 1)]);
      EXPECT_FALSE(status.ok());
      EXPECT_EQ(status.hostError, FaultAt(n, onward).hostError);
      EXPECT_NE(status.message.find(FaultAt(n, onward).hostText), std::string::npos) << status.message;
      bool replaced = n > kPledgeCommit;
      EXPECT_EQ(state, replaced ? EditState::Made : EditState::Unchanged);
      EXPECT_EQ(ReadFile(drive.files.doors), replaced ? drive.newDoors : drive.oldDoors);
      EXPECT_EQ(ReadFile(drive.files.control), drive.oldControl);

      drive.NextEdit();
      EXPECT_EQ(ReadFile(drive.files.doors), replaced ? drive.newDoors : drive.oldDoors);
      EXPECT_EQ(ReadFile(drive.files.control), drive.oldControl);
      std::string ledger = ReadFile(drive.files.ledger);
      EXPECT_EQ(ledger.substr(0, drive.ledgerBefore.size()), drive.ledgerBefore);
      std::vector<LedgerEntry> entries = drive.Entries();
      if (n == 1) {
        // The line was never added.
        EXPECT_EQ(ledger, drive.ledgerBefore);
      } else {
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[1].amount, kPledge);
        EXPECT_EQ(entries[1].state, replaced ? LedgerState::Applied : LedgerState::Dropped);
      }
      drive.ExpectNoLeftovers({});
    }
  }
}

// The replace of both files: each temporary written, a second name kept of
// each old file, the journal written as any file is replaced, both renames
// (the second is the commit point), the directory flushed for each, then the
// second names and the journal removed and the directory flushed.
const std::vector<Op> kPairSteps = {
    Op::CreateTemporary, Op::Write, Op::KeepReplaced, Op::Flush, Op::Close,                             // QVL.CTL's
    Op::CreateTemporary, Op::Write, Op::KeepReplaced, Op::Flush, Op::Close,                             // QVL.DAT's
    Op::Link, Op::Link,                                                                                 // old files
    Op::CreateTemporary, Op::Write, Op::KeepReplaced, Op::Flush, Op::Close, Op::ReplaceByTemporary,
    Op::SyncDirectory,                                                                                  // journal
    Op::Rename, Op::Rename, Op::SyncDirectory, Op::SyncDirectory,                                       // the pair
    Op::Remove, Op::Remove, Op::Remove, Op::SyncDirectory,                                              // the rest
};
constexpr long kPairCommit = 21;

TEST(ReplacePairFaultTest, AFaultAtEachStepLeavesAWholePairAfterTheNextEdit) {
  for (bool onward : {false, true}) {
    for (long n = 1;; ++n) {
      SCOPED_TRACE(Trace(n, onward));
      ASSERT_LE(n, 60) << "the replace never went through";
      TestDrive drive;
      FaultyToolFiles faulty(DefaultToolFileOperations(), FaultAt(n, onward));
      EditState state = EditState::HalfDone;
      Status status;
      {
        UsingToolFiles using_(faulty);
        status = ReplaceDriveFiles(drive.files, &drive.newControl, &drive.newDoors, state);
      }
      drive.ExpectOnlyTheDriveTouched(faulty);
      if (faulty.Failed().empty()) {
        EXPECT_TRUE(status.ok()) << status.message;
        EXPECT_EQ(state, EditState::Made);
        EXPECT_EQ(Ops(faulty), kPairSteps);
        EXPECT_EQ(n, static_cast<long>(kPairSteps.size()) + 1);
        break;
      }
      ASSERT_EQ(faulty.Failed()[0].op, kPairSteps[static_cast<size_t>(n - 1)]);
      bool made = n > kPairCommit;
      std::string control = ReadFile(drive.files.control), doors = ReadFile(drive.files.doors);
      if (made) {
        EXPECT_EQ(state, EditState::Made);
        EXPECT_EQ(control, drive.newControl);
        EXPECT_EQ(doors, drive.newDoors);
      } else if (state == EditState::Unchanged) {
        EXPECT_EQ(control, drive.oldControl);
        EXPECT_EQ(doors, drive.oldDoors);
      } else {
        // Half replaced only when putting the old files back failed too; the
        // journal is kept for the next edit.
        EXPECT_EQ(state, EditState::HalfDone);
        EXPECT_TRUE(onward);
        EXPECT_TRUE(FileExists(drive.files.journal));
        EXPECT_NE(status.message.find("the next edit"), std::string::npos) << status.message;
      }
      if (!Reported(faulty, drive.files)) {
        EXPECT_TRUE(status.ok()) << status.message;
      } else {
        EXPECT_FALSE(status.ok());
        EXPECT_EQ(status.hostError, FaultAt(n, onward).hostError);
      }

      drive.NextEdit();
      control = ReadFile(drive.files.control);
      doors = ReadFile(drive.files.doors);
      if (state == EditState::HalfDone) {
        EXPECT_TRUE((control == drive.oldControl && doors == drive.oldDoors) ||
                    (control == drive.newControl && doors == drive.newDoors))
            << "a mixed pair";
      } else {
        EXPECT_EQ(control, made ? drive.newControl : drive.oldControl);
        EXPECT_EQ(doors, made ? drive.newDoors : drive.oldDoors);
      }
      EXPECT_EQ(ReadFile(drive.files.ledger), drive.ledgerBefore);
      drive.ExpectNoLeftovers(FailedRemoves(faulty));
    }
  }
}

// What a stopped edit leaves for the next one to repair, made by an edit
// with faults, and what the drive is once it is repaired.
struct Broken {
  const char* name;
  void (*make)(TestDrive& drive);
  bool newControl, newDoors;
  int entries;                 // in the ledger once repaired
  LedgerState lastState;       // of the last of them
};

void Make(TestDrive& drive, ToolFault fault, bool pledge) {
  FaultyToolFiles faulty(DefaultToolFileOperations(), std::move(fault));
  UsingToolFiles using_(faulty);
  EditState state = EditState::Made;
  Status status = pledge ? RecordInLedger(drive.files, Entry(kPledge, kPledgedBefore + kPledge, LedgerState::Pending),
                                          drive.newDoors, state)
                         : ReplaceDriveFiles(drive.files, &drive.newControl, &drive.newDoors, state);
  EXPECT_FALSE(status.ok());
}

const Broken kBroken[] = {
    // The second rename fails, and so does everything after: QVL.CTL is new,
    // QVL.DAT old, the journal says to finish it.
    {"a pair half replaced",
     [](TestDrive& d) {
       Make(d, FaultAt(kPairCommit, true), false);
       EXPECT_TRUE(FileExists(d.files.journal));
       EXPECT_EQ(ReadFile(d.files.control), d.newControl);
       EXPECT_EQ(ReadFile(d.files.doors), d.oldDoors);
     },
     true, true, 1, LedgerState::Applied},
    // QVL.DAT replaced, its line not marked.
    {"a line pending that QVL.DAT counts", [](TestDrive& d) { Make(d, FaultAt(kPledgeCommit + 2, false), true); },
     false, true, 2, LedgerState::Applied},
    // QVL.DAT not replaced, and the line could not be marked dropped.
    {"a line pending that QVL.DAT does not count", [](TestDrive& d) { Make(d, FaultAt(2, true), true); }, false,
     false, 2, LedgerState::Dropped},
    // A power cut while the line was added: a line of ours cut short.
    {"a line cut short",
     [](TestDrive& d) {
       std::string line = EncodeLedgerLine(Entry(kPledge, kPledgedBefore + kPledge, LedgerState::Pending));
       WriteFile(d.files.ledger, d.ledgerBefore + line.substr(0, line.size() - 3));
     },
     false, false, 1, LedgerState::Applied},
};

TEST(RepairFaultTest, AFaultAtEachStepOfTheRepairThenTheNextEditRepairs) {
  for (const Broken& broken : kBroken) {
    for (bool onward : {false, true}) {
      for (long n = 1;; ++n) {
        SCOPED_TRACE(std::string(broken.name) + ": " + Trace(n, onward));
        ASSERT_LE(n, 30) << "the repair never went through";
        TestDrive drive;
        broken.make(drive);
        std::map<std::string, std::string> before = FilesUnder(drive.dir);
        FaultyToolFiles faulty(DefaultToolFileOperations(), FaultAt(n, onward));
        FileLock lock;
        EditBegun begun;
        {
          UsingToolFiles using_(faulty);
          begun = BeginEdit(drive.files, 0, lock);
        }
        ReleaseLock(lock);
        drive.ExpectOnlyTheDriveTouched(faulty);
        std::vector<ToolFileCall> failed = faulty.Failed();
        if (failed.empty()) {
          EXPECT_EQ(begun.start, EditStart::Ready) << begun.status.message;
        } else if (failed[0].op == Op::OpenLock || failed[0].op == Op::TryLock) {
          // No lock, no repair: nothing changed.
          EXPECT_EQ(begun.start, EditStart::LockFailed);
          EXPECT_EQ(begun.status.hostError, FaultAt(n, onward).hostError);
          std::map<std::string, std::string> now = FilesUnder(drive.dir);
          now.erase("QVL.LCK");
          before.erase("QVL.LCK");
          EXPECT_EQ(now, before);
        } else if (Reported(faulty, drive.files)) {
          EXPECT_EQ(begun.start, EditStart::RepairFailed);
          EXPECT_EQ(begun.status.hostError, FaultAt(n, onward).hostError);
        } else {
          EXPECT_EQ(begun.start, EditStart::Ready) << begun.status.message;
        }
        drive.NextEdit();
        EXPECT_EQ(ReadFile(drive.files.control), broken.newControl ? drive.newControl : drive.oldControl);
        EXPECT_EQ(ReadFile(drive.files.doors), broken.newDoors ? drive.newDoors : drive.oldDoors);
        std::vector<LedgerEntry> entries = drive.Entries();
        ASSERT_EQ(static_cast<int>(entries.size()), broken.entries);
        EXPECT_EQ(entries.back().state, broken.lastState);
        if (broken.entries == 1) {
          EXPECT_EQ(ReadFile(drive.files.ledger), drive.ledgerBefore);
        }
        drive.ExpectNoLeftovers(FailedRemoves(faulty));
        if (failed.empty()) break;
      }
    }
  }
}

}  // namespace
