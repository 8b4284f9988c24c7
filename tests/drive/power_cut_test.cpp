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
#include "drive/bulletin_file.h"
#include "drive/drive_files.h"
#include "drive/drive_replace.h"
#include "drive/edit.h"
#include "drive/ledger_file.h"
#include "drive/leftovers.h"
#include "drive/record_amount.h"
#include "support/fault_drive.h"
#include "platform/dos_error.h"
#include "platform/host_file.h"
#include "support/memory_run_files.h"
#include "support/memory_tool_files.h"
#include "support/power_cut.h"

namespace {

// The ledger's lines after its first, applied, pledge of 20.
struct Lines {
  unsigned applied = kPledgedBefore;
  unsigned pending = 0, dropped = 0;
  size_t count = 0;
  std::vector<unsigned> pendingInTurn;  // the pending lines' amounts, first to last
};
Lines LinesOf(const std::vector<LedgerEntry>& entries) {
  Lines lines;
  EXPECT_FALSE(entries.empty());
  lines.count = entries.size();
  for (size_t i = 1; i < entries.size(); ++i) {
    switch (entries[i].state) {
      case LedgerState::Applied:
        lines.applied += entries[i].amount;
        break;
      case LedgerState::Pending:
        lines.pending += entries[i].amount;
        lines.pendingInTurn.push_back(entries[i].amount);
        break;
      case LedgerState::Dropped:
        lines.dropped += entries[i].amount;
        break;
    }
  }
  return lines;
}
Lines LinesOf(const TestDrive& drive) { return LinesOf(drive.Entries()); }

// The lines as the next start reads them: a last line whose mark the cut
// stopped inside its write, which no reader takes for an entry, read as the
// settlement reads it, pending.
Lines LinesAsFound(const TestDrive& drive) {
  LedgerEnd end;
  Status status = ReadLedgerEnd(drive.files.ledger, end);
  EXPECT_TRUE(status.ok()) << status.message;
  if (!end.tornMark) return LinesOf(drive);
  std::string ledger = drive.Read(drive.files.ledger);
  ledger.replace(end.last.stateOffset, kLedgerStateWidth, LedgerStateWord(LedgerState::Pending));
  std::vector<LedgerEntry> entries;
  LedgerScan scan;
  scan.visit = [&](const LedgerEntry& entry) { entries.push_back(entry); };
  FeedLedger(scan, ledger.data(), ledger.size());
  EndLedger(scan);
  EXPECT_TRUE(scan.problems.empty());
  return LinesOf(entries);
}

// What a stopped edit left for the next one to repair, all of it on the
// disk: a pledge's line pending that QVL.DAT counts (its mark lost) or does
// not (QVL.DAT's rename lost), or a pair half replaced with its journal.
enum class Broken { Nothing, MarkLost, NotCounted, HalfReplaced };

void Break(TestDrive& drive, Broken broken) {
  std::string pending = EncodeLedgerLine(Entry(kPledge, kPledgedBefore + kPledge, LedgerState::Pending));
  switch (broken) {
    case Broken::Nothing:
      return;
    case Broken::MarkLost:
      drive.Write(drive.files.doors, drive.newDoors);
      [[fallthrough]];
    case Broken::NotCounted:
      drive.Write(drive.files.ledger, drive.ledgerBefore + pending);
      return;
    case Broken::HalfReplaced:
      drive.Write(drive.files.control, drive.newControl);
      drive.Write(drive.files.journal, EncodeJournal({true, true, drive.newControl, drive.newDoors}));
      return;
  }
}

// What an edit makes of the drive: its pair and its ledger's lines.
struct Edit {
  const char* name;
  int pledges;                      // made in turn, each recorded as the door records one
  bool build;                       // both files replaced, as qvltool build does
  Broken broken = Broken::Nothing;  // left before it, for its start to repair (then it makes nothing)
};
bool ReplacesThePair(const Edit& edit) { return edit.build || edit.broken == Broken::HalfReplaced; }

// The pledges the maker was told were recorded: those that came back
// recorded before the power went.
int MakeEdit(TestDrive& drive, const Edit& edit, const CutAt& cut) {
  FileLock lock;
  std::string note;
  if (!BeginEdit(drive.files, 0, lock, note).ok()) return 0;
  if (edit.build) {
    EditState state = EditState::Unchanged;
    (void)ReplaceDriveFiles(drive.files, &drive.newControl, &drive.newDoors, state);
    return 0;
  }
  int told = 0;
  for (int i = 0; i < edit.pledges; ++i) {
    LedgerEntry entry = Entry(kPledge, 0, LedgerState::Pending);
    AmountMaker maker{&entry, false};
    AmountRecord made = RecordAmount(drive.files, kFaultSlot, LedgerKind::Pledge, kPledge, maker);
    if (made.recorded() && !cut.cut()) ++told;
  }
  return told;
}

const Edit kEdits[] = {
    {"a pledge", 1, false},
    // The first pledge's mark is left unflushed; the second's line flushes it.
    {"two pledges", 2, false},
    {"a build", 0, true},
    {"the repair of a line whose mark was lost", 0, false, Broken::MarkLost},
    {"the repair of a line QVL.DAT does not count", 0, false, Broken::NotCounted},
    {"the repair of a pair half replaced", 0, false, Broken::HalfReplaced},
};

// The drive after a cut in `edit`, as the next start finds it and as the
// next edit leaves it: the pair old, new, or journalled to the new one, never
// mixed; every line an entry, QVL.DAT counting the applied ones and perhaps
// the pending one; then, settled, every line applied exactly when QVL.DAT
// counts it, none pending, none lost, none counted twice, each pledge the
// maker was told of applied.
void ExpectWholeAfterTheCut(TestDrive& drive, const Edit& edit, int told, bool ended) {
  std::string control = drive.Read(drive.files.control), doors = drive.Read(drive.files.doors);
  if (drive.Exists(drive.files.journal)) {
    EXPECT_TRUE(ReplacesThePair(edit)) << "a pledge makes no journal";
    JournalContent content;
    ASSERT_EQ(DecodeJournal(drive.Read(drive.files.journal), content), JournalForm::Whole);
    EXPECT_EQ(content.control, drive.newControl);
    EXPECT_EQ(content.doors, drive.newDoors);
  } else if (ReplacesThePair(edit)) {
    EXPECT_TRUE((control == drive.oldControl && doors == drive.oldDoors) ||
                (control == drive.newControl && doors == drive.newDoors))
        << "a mixed pair with no journal";
  }
  Lines lines = LinesAsFound(drive);
  if (!ReplacesThePair(edit)) {
    EXPECT_EQ(control, drive.oldControl);
    // QVL.DAT counts the applied lines, and perhaps the pending ones up to
    // one of them (the last's mark, or, cut in a later line's flush, the one
    // before's, may be lost): never an amount without its line, nor a line
    // applied that it lacks.
    bool counted = doors == DoorsPledged(static_cast<uint16_t>(lines.applied));
    unsigned upTo = lines.applied;
    for (unsigned amount : lines.pendingInTurn)
      counted = counted || doors == DoorsPledged(static_cast<uint16_t>(upTo += amount));
    EXPECT_TRUE(counted) << "applied " << lines.applied << ", pending " << lines.pending;
    EXPECT_LE(lines.pendingInTurn.size(), 2u);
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
  EXPECT_LE(settled.count, static_cast<size_t>(1 + edit.pledges +
                                               (edit.broken == Broken::MarkLost || edit.broken == Broken::NotCounted)));
  EXPECT_GE(settled.applied, kPledgedBefore + kPledge * static_cast<unsigned>(told)) << "a pledge told of is lost";
  if (ReplacesThePair(edit)) {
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
    if (ReplacesThePair(edit)) {
      EXPECT_EQ(control, drive.newControl);
      EXPECT_EQ(doors, drive.newDoors);
    } else if (edit.broken == Broken::MarkLost) {
      EXPECT_EQ(settled.applied, kPledgedBefore + kPledge);
    } else if (edit.broken == Broken::NotCounted) {
      EXPECT_EQ(settled.applied, kPledgedBefore);
      EXPECT_EQ(settled.dropped, kPledge);
    } else {
      EXPECT_EQ(settled.applied, kPledgedBefore + kPledge * static_cast<unsigned>(edit.pledges));
    }
  }
}

// The disk in memory keeps across a cut what was flushed, and of the rest
// what the cut keeps: the ground the test below stands on.
TEST(PowerCutTest, TheDriveInMemoryKeepsWhatWasFlushed) {
  struct {
    const char* name;
    bool flushFile, flushDirectory, keepNames, keepBytes;
    const char* dat;      // QVL.DAT after the cut
    bool temporaryThere;  // the temporary, renamed or not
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

// A write cut inside keeps its first half, or, of bytes the file held, only
// its last sector, or, of bytes added at its end, every sector but its last;
// over the rest as the cut leaves it: the ground of the tests of torn writes.
TEST(PowerCutTest, TheDriveInMemoryKeepsPartOfAWriteCutInside) {
  using Part = MemoryToolFiles::TornPart;
  struct {
    const char* name;
    bool append;  // "b,pending" added at the end, else "applied" over "pending"
    Part part;
    bool keepBytes;
    const char* ledger;  // after the cut
  } cases[] = {
      // z's mark, not flushed, is lost with the cut.
      {"a mark, its first half", false, Part::FirstHalf, false, "a,appding\r\nz,pending\r\n"},
      // Sectors of 4 bytes: the mark's last is the file's bytes 8 to 11.
      {"a mark, its last sector", false, Part::LastSector, false, "a,pendind\r\nz,pending\r\n"},
      {"a line added, its first half", true, Part::FirstHalf, false, "a,pending\r\nz,pending\r\nb,pen"},
      // The line's bytes 22 to 32 in sectors from 20: all but byte 32, its LF.
      {"a line added, but its last sector", true, Part::LastSector, false, "a,pending\r\nz,pending\r\nb,pending\r"},
      // The mark before it, not flushed, is kept or lost with the cut.
      {"a line added, the mark before it kept", true, Part::FirstHalf, true, "a,pending\r\nz,applied\r\nb,pen"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryToolFiles memory;
    memory.PutFile("mem/L", "a,pending\r\nz,pending\r\n");
    UsingToolFiles using_(memory);
    DirectoryHandle dir;
    ASSERT_TRUE(OpenDirectory("mem", dir).ok());
    ASSERT_TRUE(memory.OverwriteInPlace(dir, "L", 13, "applied").ok());
    MemoryToolFiles::Tear tear;
    tear.part = c.part;
    tear.keepBytes = c.keepBytes;
    memory.TearNextWrite(tear);
    uint64_t offset = 0;
    Status status = c.append ? memory.AppendDurably(dir, "L", "", "b,pending\r\n", offset)
                             : memory.OverwriteInPlace(dir, "L", 2, "applied");
    EXPECT_FALSE(status.ok());
    EXPECT_TRUE(memory.CutInside());
    EXPECT_EQ(memory.Bytes("mem/L"), c.ledger);
  }
  // A temporary's write cut inside: its name, never flushed, goes with the cut.
  MemoryToolFiles memory;
  memory.MakeDirectory("mem");
  UsingToolFiles using_(memory);
  DirectoryHandle dir;
  ASSERT_TRUE(OpenDirectory("mem", dir).ok());
  intptr_t handle = -1;
  std::string temp;
  ASSERT_TRUE(memory.CreateTemporary(dir, "QVL.DAT", handle, temp).ok());
  memory.TearNextWrite({});
  size_t wrote = 0;
  EXPECT_FALSE(memory.WriteSome(handle, "new", 3, wrote).ok());
  EXPECT_FALSE(memory.Named("mem/" + temp));
}

// The run's files in memory as the host's: DOS names, the bulletin that may
// not be an input, and what a cut keeps of a bulletin.
TEST(PowerCutTest, TheRunsFilesInMemoryTakeDosNames) {
  MemoryToolFiles memory;
  memory.PutFile("mem/QVL.CTL", "control");
  memory.MakeDirectory("mem/OUT");
  MemoryRunFiles run(memory, "mem");
  UsingRunFiles using_(run);
  HostFile file;
  HostPath path;
  const RunInputs inputs;  // the files in memory keep the rule themselves
  // Case-blind, '\\' or '/', each name's trailing blanks dropped.
  ASSERT_EQ(OpenInputFile(TextOf("qvl.ctl  "), file, path), 0);
  unsigned char bytes[7];
  EXPECT_EQ(ReadRecord(file, bytes, 7), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 7), "control");
  bool atEnd = false;
  EXPECT_EQ(TestEndOfFile(file, atEnd), 0);
  EXPECT_TRUE(atEnd);
  EXPECT_EQ(ReadRecord(file, bytes, 1), kDosReadPastEnd);
  EXPECT_EQ(CloseFile(file), 0);
  EXPECT_EQ(OpenInputFile(TextOf("QVL.DAT"), file, path), kDosFileNotFound);
  EXPECT_EQ(CreateBulletin(inputs, TextOf("NONE\\B.ASC"), file), kDosPathNotFound);
  EXPECT_EQ(CreateBulletin(inputs, TextOf("C:\\OUT\\B.ASC"), file), kDosPathNotFound);
  // An input is never a bulletin, and is left as it was.
  EXPECT_EQ(CreateBulletin(inputs, TextOf("QVL.CTL"), file), kDosAccessDenied);
  EXPECT_EQ(memory.Bytes("mem/QVL.CTL"), "control");
  // A bulletin flushed at its close keeps its bytes, its new name only with
  // its directory.
  ASSERT_EQ(CreateBulletin(inputs, TextOf("out   \\B.ASC       "), file), 0);
  EXPECT_EQ(WriteBytes(file, "bulletin", 8), 0);
  EXPECT_EQ(CloseFile(file), 0);
  EXPECT_EQ(memory.Bytes("mem/OUT/B.ASC"), "bulletin");
  memory.PowerCut(true, false);
  EXPECT_EQ(memory.Bytes("mem/OUT/B.ASC"), "bulletin");
  ASSERT_EQ(CreateBulletin(inputs, TextOf("OUT/C.ASC"), file), 0);
  EXPECT_EQ(WriteBytes(file, "other", 5), 0);
  EXPECT_EQ(CloseFile(file), 0);
  memory.PowerCut(false, false);
  EXPECT_FALSE(memory.Named("mem/OUT/C.ASC"));
  EXPECT_FALSE(std::filesystem::exists("mem")) << "the drive in memory is on the disk";
}

TEST(PowerCutTest, AtEachOperationTheDriveIsOldNewOrJournalledAndTheLedgerAgrees) {
  for (const Edit& edit : kEdits) {
    for (int keep = 0; keep < 4; ++keep) {
      const bool keepNames = (keep & 1) != 0, keepBytes = (keep & 2) != 0;
      for (long at = 1;; ++at) {
        SCOPED_TRACE(std::string(edit.name) + ", power cut before operation " + std::to_string(at) +
                     (keepNames ? ", names kept" : ", names lost") + (keepBytes ? ", bytes kept" : ", bytes lost"));
        ASSERT_LE(at, 80) << "the edit never ended before the cut";
        TestDrive drive(DriveMedium::Memory);
        Break(drive, edit.broken);
        CutAt cut(drive.memory, at, keepNames, keepBytes);
        int told = 0;
        {
          UsingToolFiles using_(cut);
          told = MakeEdit(drive, edit, cut);
        }
        const bool ended = !cut.cut();
        cut.CutNow();
        ExpectWholeAfterTheCut(drive, edit, told, ended);
        if (ended) break;
      }
    }
  }
}

// A cut inside one write: of a write whose flush had not come back (the
// ledger's line, QVL.DAT's temporary, the journal's, the settlement's mark)
// or that is never flushed (the ledger's mark `applied`), the disk holds its
// first half or only its last sector, over the rest of the drive as a cut
// leaves it. What the next start finds and the next edit makes of it is as
// for a cut between operations.
TEST(PowerCutTest, AWriteCutInsideLeavesTheDriveWholeAfterTheNextEdit) {
  for (const Edit& edit : kEdits) {
    for (MemoryToolFiles::TornPart part :
         {MemoryToolFiles::TornPart::FirstHalf, MemoryToolFiles::TornPart::LastSector}) {
      for (int keep = 0; keep < 4; ++keep) {
        const bool keepNames = (keep & 1) != 0, keepBytes = (keep & 2) != 0;
        for (long at = 1;; ++at) {
          SCOPED_TRACE(
              std::string(edit.name) + ", power cut inside operation " + std::to_string(at) +
              (part == MemoryToolFiles::TornPart::FirstHalf ? ", its first half kept" : ", its last sector kept") +
              (keepNames ? ", names kept" : ", names lost") + (keepBytes ? ", bytes kept" : ", bytes lost"));
          ASSERT_LE(at, 80) << "the edit never ended before the cut";
          TestDrive drive(DriveMedium::Memory);
          Break(drive, edit.broken);
          CutAt cut(drive.memory, at, keepNames, keepBytes, part);
          int told = 0;
          {
            UsingToolFiles using_(cut);
            told = MakeEdit(drive, edit, cut);
          }
          const bool ended = !cut.cut();
          // Only a write is cut inside; a cut before any other operation is the test above's.
          if (ended) break;
          if (!cut.tore()) continue;
          ASSERT_TRUE(drive.memory.CutInside());
          ExpectWholeAfterTheCut(drive, edit, told, false);
        }
      }
    }
  }
}

// What a cut inside a write leaves in the ledger, as the next edit settles
// it, on the disk and in memory: a mark that reached the disk in part (the
// mark's bytes up to a point and `pending`'s after, or the other way round)
// is the line still pending; a line pending before the last one, whose mark
// `applied` was lost while the last line's bytes came through, is settled too.
class TornLedgerTest : public testing::TestWithParam<DriveMedium> {};
std::string MediumName(const testing::TestParamInfo<DriveMedium>& info) { return DriveMediumName(info.param); }

TEST_P(TornLedgerTest, TheNextEditSettlesALedgerACutLeftInsideAWrite) {
  // A pledge's line with the seven bytes of its state as given.
  auto line = [](unsigned totalAfter, const std::string& state) {
    std::string bytes = EncodeLedgerLine(Entry(kPledge, totalAfter, LedgerState::Pending));
    return bytes.replace(StateOffsetInLine(bytes), kLedgerStateWidth, state);
  };
  auto unended = [](std::string bytes) { return bytes.substr(0, bytes.size() - 2); };
  const unsigned once = kPledgedBefore + kPledge, twice = kPledgedBefore + 2 * kPledge;
  struct {
    const char* name;
    std::string lines;    // after the first, applied, pledge
    unsigned dat;         // slot 3's amount in QVL.DAT
    std::string settled;  // the lines once the next edit has begun
  } cases[] = {
      {"applied over pending, its first bytes", line(once, "appding"), once, line(once, "applied")},
      {"applied over pending, its last bytes", line(once, "penlied"), once, line(once, "applied")},
      {"dropped over pending, its last bytes", line(once, "pendped"), kPledgedBefore, line(once, "dropped")},
      // QVL.DAT decides, whatever word was being written.
      {"applied over pending, QVL.DAT without it", line(once, "appding"), kPledgedBefore, line(once, "dropped")},
      {"a last line without its line end", unended(line(once, "appding")), once, unended(line(once, "applied"))},
      {"two lines pending, the first counted", line(once, "pending") + line(twice, "pending"), once,
       line(once, "applied") + line(twice, "dropped")},
      {"two lines pending, the second's mark cut inside", line(once, "pending") + line(twice, "apnding"), once,
       line(once, "applied") + line(twice, "dropped")},
      {"the first's mark cut inside, the second pending", line(once, "appding") + line(twice, "pending"), once,
       line(once, "applied") + line(twice, "dropped")},
      // Not a mark cut inside: a word typed by hand is kept as it is.
      {"a state typed by hand", line(once, "Applied"), once, line(once, "Applied")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestDrive drive(GetParam());
    drive.Write(drive.files.doors, DoorsPledged(static_cast<uint16_t>(c.dat)));
    drive.Write(drive.files.ledger, drive.ledgerBefore + c.lines);
    FileLock lock;
    std::string note;
    Status begun = BeginEdit(drive.files, 0, lock, note);
    EXPECT_TRUE(begun.ok()) << begun.message;
    ReleaseLock(lock);
    EXPECT_EQ(drive.Read(drive.files.ledger), drive.ledgerBefore + c.settled);
    EXPECT_EQ(drive.Read(drive.files.doors), DoorsPledged(static_cast<uint16_t>(c.dat)));
  }
}

INSTANTIATE_TEST_SUITE_P(OnEachMedium, TornLedgerTest, testing::Values(DriveMedium::Disk, DriveMedium::Memory),
                         MediumName);

}  // namespace
