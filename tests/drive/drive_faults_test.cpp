// The drive's edits in-process against a file layer that fails: a pledge's
// recording, the replace of both files and the repairs the next edit makes,
// each with a fault at each of its steps in turn (once, and from there on as a
// disk that has gone away does), until the edit goes through with none. After
// each, the call must say how far it went, nothing outside the drive may have
// changed, and the next edit, with the faults off, must leave the drive whole:
// QVL.CTL and QVL.DAT both old or both new, a pledge's line applied exactly
// when QVL.DAT counts it and dropped otherwise, no journal, no temporary (but
// one whose removal was the step that failed), nothing for `check` to name.
// Between the two, the drive is the old pair, the new pair, or the old or
// half-replaced pair with a journal that makes the new one.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "data/ledger.h"
#include "data/journal.h"
#include "drive/drive_files.h"
#include "drive/drive_replace.h"
#include "drive/edit.h"
#include "support/fault_drive.h"
#include "support/faulty_tool_files.h"
#include "support/temp_dir.h"

namespace {

using Op = ToolFileOp;

// Each table runs on a drive on the disk and on one in memory.
class PledgeFaultTest : public testing::TestWithParam<DriveMedium> {};
class ReplacePairFaultTest : public testing::TestWithParam<DriveMedium> {};
class RepairFaultTest : public testing::TestWithParam<DriveMedium> {};
std::string MediumName(const testing::TestParamInfo<DriveMedium>& info) { return DriveMediumName(info.param); }

// A pledge's steps: its line added pending and flushed, QVL.DAT's temporary
// written and flushed, put in QVL.DAT's place (the commit point), the
// directory flushed, the line marked applied.
const std::vector<Op> kPledgeSteps = {
    Op::Append, Op::CreateTemporary,    Op::Write,         Op::KeepReplaced, Op::Flush,
    Op::Close,  Op::ReplaceByTemporary, Op::SyncDirectory, Op::Overwrite};
constexpr long kPledgeCommit = 7;

TEST_P(PledgeFaultTest, AFaultAtEachStepThenTheNextEditSettlesIt) {
  for (bool onward : {false, true}) {
    for (long n = 1;; ++n) {
      SCOPED_TRACE(Trace(n, onward));
      ASSERT_LE(n, 40) << "the pledge never went through";
      TestDrive drive(GetParam());
      FaultyToolFiles faulty(drive.base, FaultAt(n, onward));
      EditState state = EditState::Made;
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
      EXPECT_EQ(drive.Read(drive.files.doors), replaced ? drive.newDoors : drive.oldDoors);
      EXPECT_EQ(drive.Read(drive.files.control), drive.oldControl);
      // The line as the failed edit left it, before the next edit settles it:
      // marked applied or dropped as QVL.DAT is, or pending where the mark
      // was a step that failed (the last step, or every one from n on).
      {
        std::vector<LedgerEntry> left = drive.Entries();
        bool markFailed = onward || n == static_cast<long>(kPledgeSteps.size());
        if (n == 1) {
          EXPECT_EQ(drive.Read(drive.files.ledger), drive.ledgerBefore);
        } else {
          ASSERT_EQ(left.size(), 2u);
          EXPECT_EQ(left[1].state, markFailed ? LedgerState::Pending
                                   : replaced ? LedgerState::Applied
                                              : LedgerState::Dropped);
        }
      }

      drive.NextEdit();
      EXPECT_EQ(drive.Read(drive.files.doors), replaced ? drive.newDoors : drive.oldDoors);
      EXPECT_EQ(drive.Read(drive.files.control), drive.oldControl);
      std::string ledger = drive.Read(drive.files.ledger);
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

// The replace of both files: each temporary written, the journal with both
// new files written as any file is replaced (its rename is the commit point),
// both renames, the directory flushed, the journal removed and the directory
// flushed again.
const std::vector<Op> kPairSteps = {
    Op::CreateTemporary, Op::Write,         Op::KeepReplaced,  Op::Flush, Op::Close,  // QVL.CTL's
    Op::CreateTemporary, Op::Write,         Op::KeepReplaced,  Op::Flush, Op::Close,  // QVL.DAT's
    Op::CreateTemporary, Op::Write,         Op::KeepReplaced,  Op::Flush, Op::Close, Op::ReplaceByTemporary,
    Op::SyncDirectory,                                          // journal
    Op::Rename,          Op::Rename,        Op::SyncDirectory,  // the pair
    Op::Remove,          Op::SyncDirectory,                     // the journal
};
constexpr long kJournalInPlace = 16, kFirstRename = 18;

// The drive as a failed or killed replace leaves it: the old pair or the new
// one, or a journal in place that makes the new pair (whatever the two files
// are meanwhile).
void ExpectWholeOrJournalled(const TestDrive& drive) {
  if (drive.Exists(drive.files.journal)) {
    JournalContent content;
    ASSERT_EQ(DecodeJournal(drive.Read(drive.files.journal), content), JournalForm::Whole);
    EXPECT_EQ(content.control, drive.newControl);
    EXPECT_EQ(content.doors, drive.newDoors);
    return;
  }
  std::string control = drive.Read(drive.files.control), doors = drive.Read(drive.files.doors);
  EXPECT_TRUE((control == drive.oldControl && doors == drive.oldDoors) ||
              (control == drive.newControl && doors == drive.newDoors))
      << "a mixed pair with no journal";
}

TEST_P(ReplacePairFaultTest, AFaultAtEachStepLeavesAWholePairAfterTheNextEdit) {
  for (bool onward : {false, true}) {
    for (long n = 1;; ++n) {
      SCOPED_TRACE(Trace(n, onward));
      ASSERT_LE(n, 60) << "the replace never went through";
      TestDrive drive(GetParam());
      FaultyToolFiles faulty(drive.base, FaultAt(n, onward));
      EditState state = static_cast<EditState>(-1);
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
        EXPECT_FALSE(drive.Exists(drive.files.journal));
        break;
      }
      ASSERT_EQ(faulty.Failed()[0].op, kPairSteps[static_cast<size_t>(n - 1)]);
      // Before the journal is in place nothing is replaced; once it is, a
      // failure before the first rename takes it away again, unless its
      // removal fails too.
      bool made = n > kFirstRename || (onward && n > kJournalInPlace);
      EXPECT_EQ(state, made ? EditState::Made : EditState::Unchanged) << status.message;
      ExpectWholeOrJournalled(drive);
      if (!made) {
        EXPECT_EQ(drive.Read(drive.files.control), drive.oldControl);
        EXPECT_EQ(drive.Read(drive.files.doors), drive.oldDoors);
        EXPECT_FALSE(drive.Exists(drive.files.journal));
      }
      if (made && drive.Exists(drive.files.journal)) {
        EXPECT_NE(status.message.find("the next edit"), std::string::npos) << status.message;
      }
      if (!Reported(faulty, drive.files)) {
        EXPECT_TRUE(status.ok()) << status.message;
      } else {
        EXPECT_FALSE(status.ok());
        EXPECT_EQ(status.hostError, FaultAt(n, onward).hostError);
      }

      drive.NextEdit();
      EXPECT_EQ(drive.Read(drive.files.control), made ? drive.newControl : drive.oldControl);
      EXPECT_EQ(drive.Read(drive.files.doors), made ? drive.newDoors : drive.oldDoors);
      EXPECT_EQ(drive.Read(drive.files.ledger), drive.ledgerBefore);
      drive.ExpectNoLeftovers(FailedRemoves(faulty));
    }
  }
}

// Faults of one kind, where a step of that kind fails again later in the
// same edit: the journal taken back, or kept to decide the next edit.
TEST_P(ReplacePairFaultTest, FaultsOfOneKindDecideWhatTheNextEditMakes) {
  struct {
    const char* name;
    Op kind;
    long from;  // the first of that kind to fail, and every one after
    EditState state;
    bool journal;  // kept after the failed edit
  } cases[] = {
      // The second rename: QVL.CTL is new, and the journal finishes QVL.DAT.
      {"every rename from the second", Op::Rename, 2, EditState::Made, true},
      // Every rename: nothing replaced, the journal taken back.
      {"every rename", Op::Rename, 1, EditState::Unchanged, false},
      // The journal itself: nothing is replaced.
      {"the journal", Op::ReplaceByTemporary, 1, EditState::Unchanged, false},
      // Nothing can be removed after the commit: made, the journal kept for
      // the next edit to remove.
      {"every removal", Op::Remove, 1, EditState::Made, true},
      // No directory can be flushed: the journal's own flush fails first,
      // and it is taken back.
      {"every directory flush", Op::SyncDirectory, 1, EditState::Unchanged, false},
      {"every temporary", Op::CreateTemporary, 1, EditState::Unchanged, false},
      {"the journal's temporary", Op::CreateTemporary, 3, EditState::Unchanged, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestDrive drive(GetParam());
    ToolFault fault = FaultAt(c.from, true);
    fault.kind = c.kind;
    FaultyToolFiles faulty(drive.base, fault);
    EditState state = static_cast<EditState>(-1);
    Status status;
    {
      UsingToolFiles using_(faulty);
      status = ReplaceDriveFiles(drive.files, &drive.newControl, &drive.newDoors, state);
    }
    drive.ExpectOnlyTheDriveTouched(faulty);
    ASSERT_FALSE(faulty.Failed().empty());
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.hostError, fault.hostError);
    EXPECT_EQ(state, c.state) << status.message;
    EXPECT_EQ(drive.Exists(drive.files.journal), c.journal);
    ExpectWholeOrJournalled(drive);
    drive.NextEdit();
    bool newPair = c.state == EditState::Made;
    EXPECT_EQ(drive.Read(drive.files.control), newPair ? drive.newControl : drive.oldControl);
    EXPECT_EQ(drive.Read(drive.files.doors), newPair ? drive.newDoors : drive.oldDoors);
    drive.ExpectNoLeftovers(FailedRemoves(faulty));
  }
}

// What a stopped edit leaves for the next one to repair, made by an edit
// with faults, and what the drive is once it is repaired.
struct Broken {
  const char* name;
  void (*make)(TestDrive& drive);
  bool newControl, newDoors;
  int entries;            // in the ledger once repaired
  LedgerState lastState;  // of the last of them
  bool setAside = false;  // the repair sets a journal aside, which stays for the sysop
};

void Make(TestDrive& drive, ToolFault fault, bool pledge) {
  FaultyToolFiles faulty(drive.base, std::move(fault));
  UsingToolFiles using_(faulty);
  EditState state = EditState::Made;
  Status status = pledge ? RecordInLedger(drive.files, Entry(kPledge, kPledgedBefore + kPledge, LedgerState::Pending),
                                          drive.newDoors, state)
                         : ReplaceDriveFiles(drive.files, &drive.newControl, &drive.newDoors, state);
  EXPECT_FALSE(status.ok());
}

const Broken kBroken[] = {
    // clang-format off
    // The second rename fails, and so does everything after: QVL.CTL is new,
    // QVL.DAT old, the journal makes the new pair.
    {"a pair half replaced",
     [](TestDrive& d) {
       Make(d, FaultAt(kFirstRename + 1, true), false);
       EXPECT_TRUE(d.Exists(d.files.journal));
       EXPECT_EQ(d.Read(d.files.control), d.newControl);
       EXPECT_EQ(d.Read(d.files.doors), d.oldDoors);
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
       d.Write(d.files.ledger, d.ledgerBefore + line.substr(0, line.size() - 3));
     },
     false, false, 1, LedgerState::Applied},
    // A journal in place whose removal failed, both files new.
    {"a pair replaced, its journal left",
     [](TestDrive& d) {
       ToolFault fault = FaultAt(1, true);
       fault.kind = Op::Remove;
       Make(d, fault, false);
       EXPECT_TRUE(d.Exists(d.files.journal));
     },
     true, true, 1, LedgerState::Applied},
    // A power cut while the journal's temporary was written, but its name
    // came through: a journal cut short, never finished, nothing replaced.
    {"a journal cut short",
     [](TestDrive& d) {
       std::string journal = EncodeJournal({true, true, d.newControl, d.newDoors});
       d.Write(d.files.journal, journal.substr(0, journal.size() / 2));
     },
     false, false, 1, LedgerState::Applied, true},
    // clang-format on
};

TEST_P(RepairFaultTest, AFaultAtEachStepOfTheRepairThenTheNextEditRepairs) {
  for (const Broken& broken : kBroken) {
    for (bool onward : {false, true}) {
      for (long n = 1;; ++n) {
        SCOPED_TRACE(std::string(broken.name) + ": " + Trace(n, onward));
        ASSERT_LE(n, 30) << "the repair never went through";
        TestDrive drive(GetParam());
        broken.make(drive);
        std::map<std::string, std::string> before = drive.Snapshot();
        FaultyToolFiles faulty(drive.base, FaultAt(n, onward));
        FileLock lock;
        Status begun;
        std::string note;
        {
          UsingToolFiles using_(faulty);
          begun = BeginEdit(drive.files, 0, lock, note);
        }
        ReleaseLock(lock);
        drive.ExpectOnlyTheDriveTouched(faulty);
        std::vector<ToolFileCall> failed = faulty.Failed();
        // The ledger as the repair left it, before the next edit: settled
        // where the repair went through, and never a word but the one it
        // settles to.
        {
          std::vector<LedgerEntry> left = drive.Entries();
          ASSERT_FALSE(left.empty());
          if (begun.ok()) {
            EXPECT_EQ(static_cast<int>(left.size()), broken.entries);
            EXPECT_EQ(left.back().state, broken.lastState);
          } else {
            EXPECT_TRUE(left.back().state == LedgerState::Pending || left.back().state == broken.lastState);
          }
        }
        if (failed.empty()) {
          EXPECT_TRUE(begun.ok()) << begun.message;
        } else if (failed[0].op == Op::OpenLock || failed[0].op == Op::TryLock) {
          // No lock, no repair: nothing changed.
          EXPECT_EQ(begun.code, StatusCode::Failed) << begun.message;
          EXPECT_EQ(begun.hostError, FaultAt(n, onward).hostError);
          std::map<std::string, std::string> now = drive.Snapshot();
          now.erase("QVL.LCK");
          before.erase("QVL.LCK");
          EXPECT_EQ(now, before);
        } else if (Reported(faulty, drive.files)) {
          EXPECT_TRUE(begun.IsUnrepaired()) << begun.message;
          EXPECT_EQ(begun.hostError, FaultAt(n, onward).hostError);
        } else {
          EXPECT_TRUE(begun.ok()) << begun.message;
        }
        drive.NextEdit();
        EXPECT_EQ(drive.Read(drive.files.control), broken.newControl ? drive.newControl : drive.oldControl);
        EXPECT_EQ(drive.Read(drive.files.doors), broken.newDoors ? drive.newDoors : drive.oldDoors);
        std::vector<LedgerEntry> entries = drive.Entries();
        ASSERT_EQ(static_cast<int>(entries.size()), broken.entries);
        EXPECT_EQ(entries.back().state, broken.lastState);
        if (broken.entries == 1) {
          EXPECT_EQ(drive.Read(drive.files.ledger), drive.ledgerBefore);
        }
        drive.ExpectNoLeftovers(FailedRemoves(faulty), broken.setAside);
        if (failed.empty()) break;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(OnEachMedium, PledgeFaultTest, testing::Values(DriveMedium::Disk, DriveMedium::Memory),
                         MediumName);
INSTANTIATE_TEST_SUITE_P(OnEachMedium, ReplacePairFaultTest, testing::Values(DriveMedium::Disk, DriveMedium::Memory),
                         MediumName);
INSTANTIATE_TEST_SUITE_P(OnEachMedium, RepairFaultTest, testing::Values(DriveMedium::Disk, DriveMedium::Memory),
                         MediumName);

}  // namespace
