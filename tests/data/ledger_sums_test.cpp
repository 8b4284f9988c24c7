// The sums per door and per caller, over the applied entries.
#include <gtest/gtest.h>

#include <random>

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
      From("door", "07", "Bartholo", LedgerKind::Pledge, 5),    // the same record, its chat handle
      From("sysop", "", "bartholo", LedgerKind::Payment, 4),    // by the handle the door took
      From("door", "8", "Bartholomew", LedgerKind::Pledge, 1),  // another caller of the same alias
      From("sysop", "", "Walk-in", LedgerKind::Pledge, 3),      // no door entry carries it
      From("sysop", "", "walk-in", LedgerKind::Payment, 3),
      From("door", "0", "Guest", LedgerKind::Pledge, 2),  // no record: by name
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

// The amounts of the entries picked for the caller whose own entry is `own`:
// those of a two-read pick, and those of CallerOf with every caller indexed.
std::vector<unsigned> Picked(const LedgerEntry& own, const std::vector<LedgerEntry>& ledger) {
  CallerPick pick = StartCallerPick(own);
  if (NeedsAliasRead(pick))
    for (const LedgerEntry& e : ledger) LearnCallerAliases(pick, e);
  for (const LedgerEntry& e : ledger) PickCallersEntry(pick, e);
  std::vector<unsigned> amounts;
  for (const LedgerEntry& e : pick.mine) amounts.push_back(e.amount);
  return amounts;
}
std::vector<unsigned> PickedWithEveryCaller(const LedgerEntry& own, const std::vector<LedgerEntry>& ledger) {
  CallerIndex index;
  std::string me = CallerOf(index, own);
  std::vector<unsigned> amounts;
  for (const LedgerEntry& e : ledger)
    if (CallerOf(index, e) == me) amounts.push_back(e.amount);
  return amounts;
}

// "My pledges" picks a caller's entries remembering only the aliases that can
// be theirs: the same entries as CallerOf over the whole ledger, an old alias
// another record claimed first not theirs, one they claimed first theirs.
TEST(Ledger, OneCallersPickIsTheirEntriesAsCallerOfTellsThem) {
  const std::vector<LedgerEntry> ledger = {
      From("door", "7", "Bartholomew", LedgerKind::Pledge, 1),
      From("door", "8", "Bart", LedgerKind::Pledge, 2),  // record 8 carries "bart" first
      From("door", "7", "Bart", LedgerKind::Pledge, 3),
      From("sysop", "", "bart", LedgerKind::Payment, 4),    // record 8's
      From("door", "7", "Bartho", LedgerKind::Pledge, 5),   // record 7 carries "bartho" first
      From("sysop", "", "BARTHO", LedgerKind::Payment, 6),  // record 7's
      From("sysop", "", "Bartholomew", LedgerKind::Payment, 7),
      From("sysop", "", "Walk-in", LedgerKind::Pledge, 8),  // no record carries it yet: by name
      From("door", "9", "Walk-in", LedgerKind::Pledge, 9),
      From("sysop", "", "walk-in", LedgerKind::Payment, 10),  // record 9's
  };
  struct {
    const char* name;
    LedgerEntry own;
    std::vector<unsigned> mine;
  } cases[] = {
      // clang-format off
      {"record 7 as Bartholomew", From("door", "7", "Bartholomew", LedgerKind::Pledge, 1), {1, 3, 5, 6, 7}},
      {"record 7 as Bart: this call's alias is theirs", From("door", "007", "Bart", LedgerKind::Pledge, 1),
       {1, 3, 4, 5, 6, 7}},
      {"record 8", From("door", "8", "Bart", LedgerKind::Pledge, 1), {2, 4}},
      {"no record: by name, until a record carries it", From("door", "", "walk-in", LedgerKind::Pledge, 1), {8}},
      {"record 9 by another alias now", From("door", "9", "Walker", LedgerKind::Pledge, 1), {9, 10}},
      {"a caller the ledger has not seen", From("door", "11", "Newcomer", LedgerKind::Pledge, 1), {}},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Picked(c.own, ledger), c.mine);
    EXPECT_EQ(PickedWithEveryCaller(c.own, ledger), c.mine);
  }
  // Random ledgers of few records and aliases, where claims cross most.
  std::mt19937 random(35);
  const char* const records[] = {"", "1", "2", "01", "3"};
  const char* const aliases[] = {"a", "A", "b", "c"};
  for (int round = 0; round < 2000; ++round) {
    std::vector<LedgerEntry> random_ledger;
    for (unsigned n = 1, count = random() % 12; n <= count; ++n) {
      const char* record = records[random() % 5];
      random_ledger.push_back(From(*record ? "door" : "sysop", record, aliases[random() % 4], LedgerKind::Pledge, n));
    }
    LedgerEntry own = From("door", records[random() % 5], aliases[random() % 4], LedgerKind::Pledge, 1);
    ASSERT_EQ(Picked(own, random_ledger), PickedWithEveryCaller(own, random_ledger)) << round;
  }
}

}  // namespace
