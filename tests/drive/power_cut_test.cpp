// Power cuts on a drive in memory (memory_tool_files.h), in the manner of
// LevelDB's fault-injection env: an edit's power goes at each of its
// operations in turn (and once it is done), what was not flushed is lost or
// kept (names and bytes each way), and the drive is then looked at as the
// next start finds it. It must be the old pair, the new pair, or a journal in
// place that makes the new pair; a pledge's line pending, or marked as
// QVL.DAT's amount shows it, and never an amount in QVL.DAT without its line.
// The next edit then leaves every line applied exactly when QVL.DAT counts it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/journal.h"
#include "data/ledger.h"
#include "drive/drive_files.h"
#include "drive/drive_replace.h"
#include "drive/edit.h"
#include "drive/leftovers.h"
#include "drive/record_amount.h"
#include "support/fault_drive.h"
#include "support/memory_tool_files.h"

namespace {

// The memory's operations until the cut, when the disk keeps what it keeps
// and every change after fails as a machine without power makes none.
class CutAt : public ToolFileOperationsWrapper {
 public:
  CutAt(MemoryToolFiles& memory, long at, bool keepNames, bool keepBytes)
      : ToolFileOperationsWrapper(memory), memory_(memory), at_(at), keepNames_(keepNames), keepBytes_(keepBytes) {}

  bool cut() const { return cut_; }
  long made() const { return made_; }

  Status CreateTemporary(const DirectoryHandle& dir, const std::string& name, intptr_t& handle,
                         std::string& temp) override {
    return Step() ? ToolFileOperationsWrapper::CreateTemporary(dir, name, handle, temp) : Dark();
  }
  Status WriteSome(intptr_t handle, const char* bytes, size_t size, size_t& wrote) override {
    return Step() ? ToolFileOperationsWrapper::WriteSome(handle, bytes, size, wrote) : Dark();
  }
  Status KeepReplaced(intptr_t handle, const DirectoryHandle& dir, const std::string& name) override {
    return Step() ? ToolFileOperationsWrapper::KeepReplaced(handle, dir, name) : Dark();
  }
  Status Flush(intptr_t handle) override { return Step() ? ToolFileOperationsWrapper::Flush(handle) : Dark(); }
  Status Close(intptr_t handle) override { return Step() ? ToolFileOperationsWrapper::Close(handle) : Dark(); }
  void DiscardTemporary(const DirectoryHandle& dir, const std::string& temp) override {
    if (Step()) ToolFileOperationsWrapper::DiscardTemporary(dir, temp);
  }
  Status ReplaceByTemporary(const DirectoryHandle& dir, const std::string& temp, const std::string& name) override {
    return Step() ? ToolFileOperationsWrapper::ReplaceByTemporary(dir, temp, name) : Dark();
  }
  Status Rename(const DirectoryHandle& dir, const std::string& from, const std::string& to) override {
    return Step() ? ToolFileOperationsWrapper::Rename(dir, from, to) : Dark();
  }
  Status Remove(const DirectoryHandle& dir, const std::string& name) override {
    return Step() ? ToolFileOperationsWrapper::Remove(dir, name) : Dark();
  }
  Status Link(const DirectoryHandle& dir, const std::string& existing, const std::string& name) override {
    return Step() ? ToolFileOperationsWrapper::Link(dir, existing, name) : Dark();
  }
  Status SyncDirectory(const DirectoryHandle& dir) override {
    return Step() ? ToolFileOperationsWrapper::SyncDirectory(dir) : Dark();
  }
  Status AppendDurably(const DirectoryHandle& dir, const std::string& name, const std::string& start,
                       const std::string& bytes, uint64_t& offset) override {
    return Step() ? ToolFileOperationsWrapper::AppendDurably(dir, name, start, bytes, offset) : Dark();
  }
  Status OverwriteDurably(const DirectoryHandle& dir, const std::string& name, uint64_t offset,
                          const std::string& bytes) override {
    return Step() ? ToolFileOperationsWrapper::OverwriteDurably(dir, name, offset, bytes) : Dark();
  }
  Status OverwriteInPlace(const DirectoryHandle& dir, const std::string& name, uint64_t offset,
                          const std::string& bytes) override {
    return Step() ? ToolFileOperationsWrapper::OverwriteInPlace(dir, name, offset, bytes) : Dark();
  }
  Status TruncateDurably(const DirectoryHandle& dir, const std::string& name, uint64_t size) override {
    return Step() ? ToolFileOperationsWrapper::TruncateDurably(dir, name, size) : Dark();
  }
  Status OpenLockFile(const DirectoryHandle& dir, const std::string& name, bool create,
                      intptr_t& handle) override {
    return Step() ? ToolFileOperationsWrapper::OpenLockFile(dir, name, create, handle) : Dark();
  }
  Status TryLock(intptr_t handle, bool exclusive) override {
    return Step() ? ToolFileOperationsWrapper::TryLock(handle, exclusive) : Dark();
  }

  // The cut after the edit, where the edit ended before it.
  void CutNow() {
    if (!cut_) memory_.PowerCut(keepNames_, keepBytes_);
    cut_ = true;
  }

 private:
  // Whether the operation is made: the cut comes before the `at`-th.
  bool Step() {
    if (!cut_ && ++made_ == at_) CutNow();
    return !cut_;
  }
  static Status Dark() { return Failure("Input/output error", 5); }

  MemoryToolFiles& memory_;
  long at_;
  bool keepNames_, keepBytes_;
  bool cut_ = false;
  long made_ = 0;
};

// The ledger's lines after its first, applied, pledge of 20.
struct Lines {
  unsigned applied = kPledgedBefore;
  unsigned pending = 0, dropped = 0;
  size_t count = 0;
};
Lines LinesOf(const TestDrive& drive) {
  Lines lines;
  std::vector<LedgerEntry> entries = drive.Entries();
  EXPECT_FALSE(entries.empty());
  lines.count = entries.size();
  for (size_t i = 1; i < entries.size(); ++i) {
    switch (entries[i].state) {
      case LedgerState::Applied:
        lines.applied += entries[i].amount;
        break;
      case LedgerState::Pending:
        lines.pending += entries[i].amount;
        break;
      case LedgerState::Dropped:
        lines.dropped += entries[i].amount;
        break;
    }
  }
  return lines;
}

// What an edit makes of the drive: its pair and its ledger's lines.
struct Edit {
  const char* name;
  int pledges;  // made in turn, each recorded as the door records one
  bool build;   // both files replaced, as qvltool build does
};

void MakeEdit(TestDrive& drive, const Edit& edit) {
  FileLock lock;
  std::string note;
  if (!BeginEdit(drive.files, 0, lock, note).ok()) return;
  if (edit.build) {
    EditState state = EditState::Unchanged;
    (void)ReplaceDriveFiles(drive.files, &drive.newControl, &drive.newDoors, state);
    return;
  }
  for (int i = 0; i < edit.pledges; ++i) {
    LedgerEntry entry = Entry(kPledge, 0, LedgerState::Pending);
    AmountMaker maker{&entry, false};
    (void)RecordAmount(drive.files, kFaultSlot, LedgerKind::Pledge, kPledge, maker);
  }
}

// The disk in memory keeps across a cut what was flushed, and of the rest
// what the cut keeps: the ground the test below stands on.
TEST(PowerCutTest, TheDriveInMemoryKeepsWhatWasFlushed) {
  struct {
    const char* name;
    bool flushFile, flushDirectory, keepNames, keepBytes;
    const char* dat;       // QVL.DAT after the cut
    bool temporaryThere;   // the temporary, renamed or not
  } cases[] = {
      {"everything flushed", true, true, false, false, "new", false},
      // The temporary's name was never flushed either: it goes with the rename.
      {"the rename not flushed", true, false, false, false, "old", false},
      {"the rename not flushed, the names kept", true, false, true, false, "new", false},
      {"the bytes not flushed, the names kept", false, false, true, false, "", false},
      {"the bytes not flushed, the rename flushed", false, true, false, false, "", false},
      {"nothing flushed, all kept", false, false, true, true, "new", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryToolFiles memory;
    memory.PutFile("mem/QVL.DAT", "old");
    UsingToolFiles using_(memory);
    DirectoryHandle dir;
    ASSERT_TRUE(OpenDirectory("mem", dir).ok());
    intptr_t handle = -1;
    std::string temp;
    ASSERT_TRUE(memory.CreateTemporary(dir, "QVL.DAT", handle, temp).ok());
    size_t wrote = 0;
    ASSERT_TRUE(memory.WriteSome(handle, "new", 3, wrote).ok());
    if (c.flushFile) {
      ASSERT_TRUE(memory.Flush(handle).ok());
    }
    ASSERT_TRUE(memory.Close(handle).ok());
    ASSERT_TRUE(memory.ReplaceByTemporary(dir, temp, "QVL.DAT").ok());
    if (c.flushDirectory) {
      ASSERT_TRUE(memory.SyncDirectory(dir).ok());
    }
    memory.PowerCut(c.keepNames, c.keepBytes);
    EXPECT_EQ(memory.Bytes("mem/QVL.DAT"), c.dat);
    EXPECT_EQ(memory.Named("mem/" + temp), c.temporaryThere);
    EXPECT_FALSE(std::filesystem::exists("mem")) << "the drive in memory is on the disk";
  }
  // A durable append flushes the bytes overwritten in place before it.
  MemoryToolFiles memory;
  memory.PutFile("mem/QVLEDGER.CSV", "a,pending\r\n");
  UsingToolFiles using_(memory);
  DirectoryHandle dir;
  ASSERT_TRUE(OpenDirectory("mem", dir).ok());
  ASSERT_TRUE(memory.OverwriteInPlace(dir, "QVLEDGER.CSV", 2, "applied").ok());
  uint64_t offset = 0;
  ASSERT_TRUE(memory.AppendDurably(dir, "QVLEDGER.CSV", "head\r\n", "b,pending\r\n", offset).ok());
  EXPECT_EQ(offset, 11u);
  ASSERT_TRUE(memory.OverwriteInPlace(dir, "QVLEDGER.CSV", 13, "dropped").ok());
  memory.PowerCut(false, false);
  EXPECT_EQ(memory.Bytes("mem/QVLEDGER.CSV"), "a,applied\r\nb,pending\r\n");
}

TEST(PowerCutTest, AtEachOperationTheDriveIsOldNewOrJournalledAndTheLedgerAgrees) {
  const Edit edits[] = {
      {"a pledge", 1, false},
      // The first pledge's mark is left unflushed; the second's line flushes it.
      {"two pledges", 2, false},
      {"a build", 0, true},
  };
  for (const Edit& edit : edits) {
    for (int keep = 0; keep < 4; ++keep) {
      const bool keepNames = (keep & 1) != 0, keepBytes = (keep & 2) != 0;
      for (long at = 1;; ++at) {
        SCOPED_TRACE(std::string(edit.name) + ", power cut before operation " + std::to_string(at) +
                     (keepNames ? ", names kept" : ", names lost") + (keepBytes ? ", bytes kept" : ", bytes lost"));
        ASSERT_LE(at, 80) << "the edit never ended before the cut";
        TestDrive drive(DriveMedium::Memory);
        CutAt cut(drive.memory, at, keepNames, keepBytes);
        {
          UsingToolFiles using_(cut);
          MakeEdit(drive, edit);
        }
        const bool ended = !cut.cut();
        cut.CutNow();

        // As the next start finds it.
        std::string control = drive.Read(drive.files.control), doors = drive.Read(drive.files.doors);
        if (drive.Exists(drive.files.journal)) {
          EXPECT_TRUE(edit.build) << "a pledge makes no journal";
          JournalContent content;
          ASSERT_EQ(DecodeJournal(drive.Read(drive.files.journal), content), JournalForm::Whole);
          EXPECT_EQ(content.control, drive.newControl);
          EXPECT_EQ(content.doors, drive.newDoors);
        } else if (edit.build) {
          EXPECT_TRUE((control == drive.oldControl && doors == drive.oldDoors) ||
                      (control == drive.newControl && doors == drive.newDoors))
              << "a mixed pair with no journal";
        }
        Lines lines = LinesOf(drive);
        if (!edit.build) {
          EXPECT_EQ(control, drive.oldControl);
          // QVL.DAT counts the applied lines, and perhaps a pending one: never
          // an amount without its line, nor a line applied that it lacks.
          EXPECT_TRUE(doors == DoorsPledged(static_cast<uint16_t>(lines.applied)) ||
                      (lines.pending > 0 && doors == DoorsPledged(static_cast<uint16_t>(lines.applied + lines.pending))))
              << "applied " << lines.applied << ", pending " << lines.pending;
        } else {
          EXPECT_EQ(drive.Read(drive.files.ledger), drive.ledgerBefore);
        }

        // The next edit settles it, and finds nothing that stops a run.
        drive.NextEdit();
        control = drive.Read(drive.files.control);
        doors = drive.Read(drive.files.doors);
        EXPECT_FALSE(drive.Exists(drive.files.journal));
        Lines settled = LinesOf(drive);
        EXPECT_EQ(settled.pending, 0u);
        EXPECT_EQ(settled.count, lines.count);
        if (edit.build) {
          EXPECT_TRUE((control == drive.oldControl && doors == drive.oldDoors) ||
                      (control == drive.newControl && doors == drive.newDoors));
        } else {
          EXPECT_EQ(doors, DoorsPledged(static_cast<uint16_t>(settled.applied)));
        }
        for (const Leftover& leftover : LeftoversOf(drive.files)) {
          EXPECT_FALSE(leftover.stopsTheRun) << leftover.text;
          EXPECT_NE(leftover.text.find(" is a temporary left by an edit that was stopped"), std::string::npos)
              << leftover.text;
        }
        if (ended) {
          // Cut after the edit: what it made is on the disk.
          if (edit.build) {
            EXPECT_EQ(control, drive.newControl);
            EXPECT_EQ(doors, drive.newDoors);
          } else {
            EXPECT_EQ(settled.applied, kPledgedBefore + kPledge * static_cast<unsigned>(edit.pledges));
          }
          break;
        }
      }
    }
  }
}

}  // namespace
