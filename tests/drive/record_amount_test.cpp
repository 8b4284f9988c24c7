// A pledge or a payment recorded on a drive in a scratch directory, as
// qvltool and the door both record one: which slots take it, what QVL.DAT
// holds after it (every byte), and the ledger's line of its maker.
#include "drive/edit.h"
#include "drive/record_amount.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/temp_dir.h"

namespace {

// Slot 1 with a cost is the board's own (registered whatever its byte says);
// slot 2 is a byte's room from full; slot 3 has no name; slot 4 stays
// registered; slot 5 needs pledges.
std::vector<TestDoor> Doors() {
  return {
      {"The Board", 0, 100, 0, 0}, {"Nearly Full  ", 0, 50, 65530, 10}, {"   ", 0, 40, 0, 0}, {"Kept", 3, 30, 0, 0},
      {"Needs", 0, 100, 10, 0},
  };
}

const char kSysopLine[] = "2027-01-02T10:00:00Z,sysop,payment,,,Jo,,2,Nearly Full,7,17,applied\r\n";

TEST(RecordAmountTest, WhichSlotsTakeAnAmountAndWhatTheFilesHoldAfter) {
  struct {
    const char* name;
    int slot;
    LedgerKind kind;
    unsigned amount;
    bool needsPledges;  // a caller's pledge: only to a door whose status is need_pledges
    bool withEntry;
    AmountEnd end;
    int changedSlot;  // 0: QVL.DAT as it was
    uint16_t pledged, paid;
  } cases[] = {
      {"a pledge up to the largest amount", 2, LedgerKind::Pledge, 5, false, false, AmountEnd::Recorded, 2, 65535, 10},
      {"a pledge one past it", 2, LedgerKind::Pledge, 6, false, false, AmountEnd::NoRoom, 0, 0, 0},
      {"a payment adds to paid alone", 2, LedgerKind::Payment, 7, false, true, AmountEnd::Recorded, 2, 65530, 17},
      {"a slot of blanks", 3, LedgerKind::Pledge, 1, false, false, AmountEnd::NotListed, 0, 0, 0},
      {"a slot past the end", 6, LedgerKind::Pledge, 1, false, false, AmountEnd::PastTheEnd, 0, 0, 0},
      {"the sysop's pledge to a registered door", 4, LedgerKind::Pledge, 3, false, false, AmountEnd::Recorded, 4, 3, 0},
      {"the door's rule: registered by its byte", 4, LedgerKind::Pledge, 3, true, false, AmountEnd::NotTaken, 0, 0, 0},
      {"the door's rule: slot 1 registered by its cost", 1, LedgerKind::Pledge, 3, true, false, AmountEnd::NotTaken, 0,
       0, 0},
      {"the door's rule: a door that needs pledges", 5, LedgerKind::Pledge, 25, true, true, AmountEnd::Recorded, 5, 35,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir / "QVL.CTL", ControlFile("OUT", "QVLCOL.ANS", "QVLPLAIN.ASC"));
    WriteFile(dir / "QVL.DAT", DoorFile(Doors()));
    DriveFiles files;
    ASSERT_TRUE(LocateDrive(dir.path(), files).ok());
    FileLock lock;
    std::string repairNote;
    Status begun = BeginEdit(files, 0, lock, repairNote);
    ASSERT_TRUE(begun.ok()) << begun.message;

    LedgerEntry maker;
    maker.time = "2027-01-02T10:00:00Z";
    maker.source = c.needsPledges ? "door" : "sysop";
    maker.node = c.needsPledges ? "3" : "";
    maker.user = c.needsPledges ? "42" : "";
    maker.alias = "Jo";
    maker.realName = c.needsPledges ? "Jo Smith" : "";
    maker.door = c.needsPledges ? "Needs (as shown)" : "";
    maker.kind = LedgerKind::Pledge;  // the recording's own
    maker.slot = 9;
    maker.amount = 999;
    AmountMaker who;
    who.entry = c.withEntry ? &maker : nullptr;
    who.needsPledges = c.needsPledges;
    AmountRecord made = RecordAmount(files, c.slot, c.kind, c.amount, who);
    ReleaseLock(lock);

    EXPECT_EQ(made.end, c.end);
    EXPECT_TRUE(made.status.ok()) << made.status.message;
    std::vector<TestDoor> after = Doors();
    if (c.changedSlot != 0) {
      after[static_cast<size_t>(c.changedSlot - 1)].pledged = c.pledged;
      after[static_cast<size_t>(c.changedSlot - 1)].paid = c.paid;
    }
    EXPECT_EQ(ReadFile(files.doors), DoorFile(after));
    if (c.end == AmountEnd::Recorded) {
      EXPECT_EQ(made.doors, DoorFile(after));
    }
    if (!c.withEntry) {
      EXPECT_FALSE(FileExists(files.ledger));
    } else if (c.needsPledges) {
      EXPECT_EQ(ReadFile(files.ledger), std::string(kLedgerStart) +
                                            "2027-01-02T10:00:00Z,door,pledge,3,42,Jo,Jo Smith,5,Needs (as shown),25,"
                                            "35,applied\r\n");
    } else {
      // The door's name as QVL.DAT holds it, without its trailing blanks.
      EXPECT_EQ(ReadFile(files.ledger), std::string(kLedgerStart) + kSysopLine);
    }
  }
}

// A QVL.DAT that may not be read for an edit is refused before anything is
// written: a missing one, one longer than quovalen's 50 records.
TEST(RecordAmountTest, ADoorFileAnEditMayNotWriteBackIsRefused) {
  for (bool missing : {true, false}) {
    SCOPED_TRACE(missing ? "missing" : "51 records");
    TempDir dir;
    std::vector<TestDoor> many(51, TestDoor{"Door", 0, 10, 0, 0});
    if (!missing) WriteFile(dir / "QVL.DAT", DoorFile(many));
    DriveFiles files;
    ASSERT_TRUE(LocateDrive(dir.path(), files).ok());
    LedgerEntry maker;
    maker.time = "2027-01-02T10:00:00Z";
    maker.source = "sysop";
    AmountMaker who;
    who.entry = &maker;
    AmountRecord made = RecordAmount(files, 1, LedgerKind::Pledge, 5, who);
    EXPECT_EQ(made.end, AmountEnd::DriveRefused);
    EXPECT_FALSE(made.status.ok());
    EXPECT_FALSE(FileExists(files.ledger));
    EXPECT_EQ(FileExists(files.doors), !missing);
    if (!missing) {
      EXPECT_EQ(ReadFile(files.doors), DoorFile(many));
    }
  }
}

}  // namespace
