// The door's recording of a caller's pledge in-process, with the tools' file
// operations failing at each of its steps in turn (once, and from there on),
// on a drive in the current directory as the door has it, on the disk and in
// memory (where the run's files, the pair read again and the bulletins
// written, are the memory's too: memory_run_files.h): the caller is told
// it was not recorded exactly when QVL.DAT was not replaced, the bulletins are
// written again exactly when it was, and the next edit settles the ledger's
// line as QVL.DAT shows it. The door killed at each step of a pledge is
// pledge_posix_test.cpp's.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "data/door_table.h"
#include "drive/drive_files.h"
#include "qvldoor/pledge.h"
#include "qvldoor/screens.h"
#include "support/fault_drive.h"
#include "support/faulty_tool_files.h"
#include "support/memory_run_files.h"
#include "support/temp_dir.h"

namespace {

// The ledger's line added, QVL.DAT's temporary written and put in place
// (step 7, the commit point), the directory flushed, the line marked.
constexpr long kSteps = 9, kCommit = 7;

// The drive's directory the current one while it lives, as the door has it.
class InDirectory {
 public:
  explicit InDirectory(const std::string& dir) : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(PathOf(dir));
  }
  ~InDirectory() { std::filesystem::current_path(before_); }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  std::filesystem::path before_;
};

// The table runs on a drive on the disk and on one in memory.
class DoorPledgeFaultTest : public testing::TestWithParam<DriveMedium> {};
std::string MediumName(const testing::TestParamInfo<DriveMedium>& info) { return DriveMediumName(info.param); }

TEST_P(DoorPledgeFaultTest, ACallerIsToldNotRecordedExactlyWhenQvlDatWasNotReplaced) {
  for (bool onward : {false, true}) {
    for (long n = 1;; ++n) {
      SCOPED_TRACE(Trace(n, onward));
      ASSERT_LE(n, kSteps + 1) << "the pledge never went through";
      TestDrive drive(GetParam());
      const bool inMemory = GetParam() == DriveMedium::Memory;
      // The drive's directory the current one: on the disk the process's, in
      // memory the one the memory's run files take DOS names in.
      std::unique_ptr<InDirectory> here = inMemory ? nullptr : std::make_unique<InDirectory>(drive.dir);
      MemoryRunFiles runFiles(drive.memory, drive.dir);
      std::unique_ptr<UsingRunFiles> onRunFiles = inMemory ? std::make_unique<UsingRunFiles>(runFiles) : nullptr;
      auto recorded = std::make_unique<DoorTable>();
      FaultyToolFiles faulty(drive.base, FaultAt(n, onward));
      PledgeRecord record;
      {
        UsingToolFiles using_(faulty);
        record = RecordPledge(drive.files, Entry(kPledge, 0, LedgerState::Pending), *recorded);
      }
      drive.ExpectOnlyTheDriveTouched(faulty);
      bool faulted = !faulty.Failed().empty();
      bool replaced = !faulted || n > kCommit;
      EXPECT_EQ(record.recorded, replaced);
      EXPECT_EQ(record.why, replaced ? "" : kDriveUnchangeable);
      EXPECT_EQ(record.sysop.ok(), !faulted) << record.sysop.message;
      if (faulted) {
        EXPECT_EQ(record.sysop.hostError, FaultAt(n, onward).hostError);
      }
      EXPECT_TRUE(record.bulletins.ok()) << record.bulletins.code;
      EXPECT_EQ(drive.Read(drive.files.doors), replaced ? drive.newDoors : drive.oldDoors);
      // The bulletins are written again from the pledge as recorded, and only then.
      EXPECT_EQ(drive.Exists(drive.dir + "/OUT/QVLCOL.ANS"), replaced);
      EXPECT_EQ(drive.Exists(drive.dir + "/OUT/QVLPLAIN.ASC"), replaced);
      if (replaced) {
        EXPECT_EQ(recorded->Slot[kFaultSlot - 1].Pledged, kPledgedBefore + kPledge);
        EXPECT_EQ(drive.Read(drive.dir + "/OUT/QVLPLAIN.ASC"), BulletinText(*recorded, false));
        EXPECT_EQ(drive.Read(drive.dir + "/OUT/QVLCOL.ANS"), BulletinText(*recorded, true));
      }

      // The line as the failed pledge left it, before the next edit settles
      // it: marked applied or dropped as QVL.DAT is, or pending where the
      // mark was a step that failed (the last step, or every one from n on).
      if (faulted && n > 1) {
        std::vector<LedgerEntry> left = drive.Entries();
        ASSERT_EQ(left.size(), 2u);
        bool markFailed = onward || n == kSteps;
        EXPECT_EQ(left[1].state, markFailed ? LedgerState::Pending
                                 : replaced ? LedgerState::Applied
                                            : LedgerState::Dropped);
      }

      drive.NextEdit();
      EXPECT_EQ(drive.Read(drive.files.doors), replaced ? drive.newDoors : drive.oldDoors);
      std::vector<LedgerEntry> entries = drive.Entries();
      if (n == 1 && faulted) {
        EXPECT_EQ(drive.Read(drive.files.ledger), drive.ledgerBefore);
      } else {
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[1].amount, kPledge);
        EXPECT_EQ(entries[1].totalAfter, kPledgedBefore + kPledge);
        EXPECT_EQ(entries[1].state, replaced ? LedgerState::Applied : LedgerState::Dropped);
      }
      drive.ExpectNoLeftovers({});
      if (!faulted) {
        EXPECT_EQ(n, kSteps + 1);
        break;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(OnEachMedium, DoorPledgeFaultTest, testing::Values(DriveMedium::Disk, DriveMedium::Memory),
                         MediumName);

}  // namespace
