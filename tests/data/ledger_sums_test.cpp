// The sums per door and per caller, over the applied entries.
#include <gtest/gtest.h>

#include "data/ledger_entry.h"
#include "data/ledger_sums.h"

namespace {

TEST(Ledger, SumsCountOnlyAppliedEntriesPerDoorAndPerCaller) {
  std::vector<LedgerEntry> entries = {
      Entry("Jo", 3, LedgerKind::Pledge, 25, LedgerState::Applied),
      Entry("jo", 2, LedgerKind::Pledge, 10, LedgerState::Applied),
      Entry("Bo", 3, LedgerKind::Pledge, 40, LedgerState::Dropped),
      Entry("Bo", 3, LedgerKind::Pledge, 7, LedgerState::Pending),
      Entry("JO", 3, LedgerKind::Payment, 30, LedgerState::Applied),
  };
  std::vector<LedgerSum> doors = SumsPerDoor(entries);
  ASSERT_EQ(doors.size(), 2u);
  EXPECT_EQ(doors[0].key, "2");
  EXPECT_EQ(doors[0].pledged, 10u);
  EXPECT_EQ(doors[1].key, "3");
  EXPECT_EQ(doors[1].name, "Door 3");
  EXPECT_EQ(doors[1].pledged, 25u);
  EXPECT_EQ(doors[1].paid, 30u);
  EXPECT_EQ(doors[1].Owed(), 0u);
  std::vector<LedgerSum> callers = SumsPerCaller(entries);
  ASSERT_EQ(callers.size(), 1u);
  EXPECT_EQ(callers[0].key, "Jo");
  EXPECT_EQ(callers[0].pledged, 35u);
  EXPECT_EQ(callers[0].paid, 30u);
  EXPECT_EQ(callers[0].Owed(), 5u);
  // An entry made by hand past the decoder is still never summed under a
  // slot no door table has.
  for (int slot : {0, 51, 999999, -3}) {
    LedgerSums sums;
    AddToSums(sums, Entry("Jo", slot, LedgerKind::Pledge, 5, LedgerState::Applied));
    EXPECT_TRUE(DoorSums(sums).empty()) << slot;
  }
}

}  // namespace

namespace {

LedgerEntry From(const std::string& source, const std::string& user, const std::string& alias, LedgerKind kind,
                 unsigned amount) {
  LedgerEntry e = Entry(alias, 2, kind, amount, LedgerState::Applied);
  e.source = source;
  e.user = user;
  if (source == "sysop") e.node.clear();
  return e;
}

TEST(Ledger, ACallerIsTheirUserRecordAndTheSysopsEntriesFollowTheirAlias) {
  std::vector<LedgerEntry> entries = {
      From("door", "7", "Bartholomew", LedgerKind::Pledge, 10),
      From("door", "07", "Bartholo", LedgerKind::Pledge, 5),       // the same record, its chat handle
      From("sysop", "", "bartholo", LedgerKind::Payment, 4),       // by the handle the door took
      From("door", "8", "Bartholomew", LedgerKind::Pledge, 1),     // another caller of the same alias
      From("sysop", "", "Walk-in", LedgerKind::Pledge, 3),         // no door entry carries it
      From("sysop", "", "walk-in", LedgerKind::Payment, 3),
      From("door", "0", "Guest", LedgerKind::Pledge, 2),           // no record: by name
      From("sysop", "", "GUEST", LedgerKind::Payment, 2),
  };
  std::vector<LedgerSum> callers = SumsPerCaller(entries);
  ASSERT_EQ(callers.size(), 4u);
  EXPECT_EQ(callers[0].key, "Bartholomew");
  EXPECT_EQ(callers[0].pledged, 15u);
  EXPECT_EQ(callers[0].paid, 4u);
  EXPECT_EQ(callers[1].key, "Bartholomew");  // record 8
  EXPECT_EQ(callers[1].pledged, 1u);
  EXPECT_EQ(callers[2].key, "Walk-in");
  EXPECT_EQ(callers[2].Owed(), 0u);
  EXPECT_EQ(callers[3].key, "Guest");
  EXPECT_EQ(callers[3].Owed(), 0u);
  CallerIndex index;
  std::vector<std::string> keys;
  for (const LedgerEntry& e : entries) keys.push_back(CallerOf(index, e));
  EXPECT_EQ(keys, (std::vector<std::string>{"#7", "#7", "#7", "#8", "=walk-in", "=walk-in", "=guest", "=guest"}));
}

}  // namespace
