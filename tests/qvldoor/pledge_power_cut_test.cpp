// Power cuts in the door's pledge on a drive in memory, the bulletins
// written through the memory's run files (memory_run_files.h): the power goes
// before each of its operations in turn, or inside each of its writes (the
// ledger's line, QVL.DAT's temporary, the mark, each line of both bulletins),
// what was not flushed kept or lost. The next start then finds QVL.DAT old or
// new and the ledger agreeing; the next edit leaves the line applied exactly
// when QVL.DAT counts it, and applied whenever the pledge had been recorded
// before the power went (the bulletins, written after, are only its
// picture); the next pledge writes both bulletins whole again.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/door_table.h"
#include "drive/edit.h"
#include "drive/ledger_file.h"
#include "qvldoor/pledge.h"
#include "support/fault_drive.h"
#include "support/memory_run_files.h"
#include "support/power_cut.h"

namespace {

using Part = std::optional<MemoryToolFiles::TornPart>;

// The line of the pledge as the next start reads it: none, or its state (a
// mark cut inside its write read as pending, as the settlement reads it).
std::optional<LedgerState> PledgesLine(const TestDrive& drive) {
  LedgerEnd end;
  Status status = ReadLedgerEnd(drive.files.ledger, end);
  EXPECT_TRUE(status.ok()) << status.message;
  if (!(end.hasLast || end.tornMark) || end.lastStart < drive.ledgerBefore.size()) return std::nullopt;
  EXPECT_EQ(end.last.amount, kPledge);
  return end.last.state;
}

TEST(DoorPledgePowerCutTest, APledgeRecordedBeforeTheCutIsAppliedAndTheBulletinsAreWrittenAgain) {
  for (Part part : {Part(), Part(MemoryToolFiles::TornPart::FirstHalf), Part(MemoryToolFiles::TornPart::LastSector)}) {
    for (int keep = 0; keep < 4; ++keep) {
      const bool keepNames = (keep & 1) != 0, keepBytes = (keep & 2) != 0;
      for (long at = 1;; ++at) {
        SCOPED_TRACE(std::string("power cut ") + (part ? "inside" : "before") + " operation " + std::to_string(at) +
                     (!part                                           ? ""
                      : *part == MemoryToolFiles::TornPart::FirstHalf ? ", its first half kept"
                                                                      : ", its last sector kept") +
                     (keepNames ? ", names kept" : ", names lost") + (keepBytes ? ", bytes kept" : ", bytes lost"));
        ASSERT_LE(at, 200) << "the pledge never ended before the cut";
        TestDrive drive(DriveMedium::Memory);
        MemoryRunFiles runFiles(drive.memory, drive.dir);
        CutAt cut(drive.memory, at, keepNames, keepBytes, part);
        CutRunFilesAt cutRunFiles(runFiles, cut);
        auto recorded = std::make_unique<DoorTable>();
        PledgeRecord record;
        {
          UsingToolFiles using_(cut);
          UsingRunFiles usingRun(cutRunFiles);
          FileLock lock;
          std::string note;
          if (BeginEdit(drive.files, 0, lock, note).ok())
            record = RecordPledge(drive.files, Entry(kPledge, 0, LedgerState::Pending), *recorded);
          ReleaseLock(lock);
        }
        const bool ended = !cut.cut();
        if (part && !ended && !cut.tore()) continue;  // a cut before an operation: the table's first part
        cut.CutNow();
        // Recorded before the power went: QVL.DAT's replace and the
        // directory's flush had come back.
        const bool stands = ended || cutRunFiles.reached();
        if (stands) {
          EXPECT_TRUE(record.recorded) << record.sysop.message;
        }

        // As the next start finds it.
        const std::string doors = drive.Read(drive.files.doors);
        EXPECT_TRUE(doors == drive.oldDoors || doors == drive.newDoors) << "QVL.DAT neither old nor new";
        EXPECT_EQ(drive.Read(drive.files.control), drive.oldControl);
        std::optional<LedgerState> line = PledgesLine(drive);
        if (doors == drive.newDoors) {
          ASSERT_TRUE(line.has_value()) << "an amount without its line";
          EXPECT_NE(*line, LedgerState::Dropped);
        } else if (line) {
          EXPECT_NE(*line, LedgerState::Applied) << "a line applied that QVL.DAT lacks";
        }
        if (stands) {
          EXPECT_EQ(doors, drive.newDoors) << "a pledge recorded is lost";
        }

        // The next edit settles it; the next pledge writes the bulletins whole.
        drive.NextEdit();
        std::vector<LedgerEntry> entries = drive.Entries();
        ASSERT_LE(entries.size(), 2u);
        const bool counted = drive.Read(drive.files.doors) == drive.newDoors;
        EXPECT_EQ(counted, stands || doors == drive.newDoors);
        if (entries.size() == 2) {
          EXPECT_EQ(entries[1].state, counted ? LedgerState::Applied : LedgerState::Dropped);
        } else {
          EXPECT_FALSE(counted) << "an amount without its line";
        }
        {
          UsingRunFiles usingRun(runFiles);
          FileLock lock;
          std::string note;
          ASSERT_TRUE(BeginEdit(drive.files, 0, lock, note).ok());
          PledgeRecord next = RecordPledge(drive.files, Entry(kPledge, 0, LedgerState::Pending), *recorded);
          ReleaseLock(lock);
          ASSERT_TRUE(next.recorded) << next.sysop.message;
          EXPECT_TRUE(next.bulletins.ok()) << next.bulletins.code;
          EXPECT_EQ(drive.Read(drive.files.doors),
                    DoorsPledged(static_cast<uint16_t>(kPledgedBefore + kPledge * (counted ? 2 : 1))));
          EXPECT_EQ(drive.Read(drive.dir + "/OUT/QVLCOL.ANS"), BulletinText(*recorded, true));
          EXPECT_EQ(drive.Read(drive.dir + "/OUT/QVLPLAIN.ASC"), BulletinText(*recorded, false));
        }
        if (ended) break;
      }
    }
  }
}

}  // namespace
