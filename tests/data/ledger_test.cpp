#include "data/ledger.h"

#include <gtest/gtest.h>

namespace {

TEST(LedgerCsv, FieldsAreQuotedAndKeptFromRunningAsFormulas) {
  const std::pair<std::string, std::string> cases[] = {
      {"Janey", "Janey"},
      {"", ""},
      {"Smith, Jo", "\"Smith, Jo\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {" padded ", "\" padded \""},
      {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
      {"+1", "'+1"},
      {"-1", "'-1"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tx", "'\tx"},
      {"'Tis", "''Tis"},
      {"a=b", "a=b"},
  };
  for (const auto& [text, field] : cases) {
    EXPECT_EQ(EncodeCsvField(text), field) << text;
    std::vector<std::string> fields;
    ASSERT_TRUE(DecodeCsvLine(field + "," + field, fields));
    EXPECT_EQ(fields, (std::vector<std::string>{text, text})) << field;
  }
  std::vector<std::string> fields;
  EXPECT_FALSE(DecodeCsvLine("\"open", fields));
}

TEST(LedgerText, ControlBytesAreBlanksAndTheRestUtf8) {
  EXPECT_EQ(LedgerText("J\x1b[2J\x01\x7f" "an\x84"), "J [2J  an\xC3\xA4");
}

LedgerEntry Entry(const std::string& alias, int slot, LedgerKind kind, unsigned amount, LedgerState state) {
  // Built whole: GCC 12 warns wrongly (-Wrestrict) of a member assigned a literal.
  return LedgerEntry{.time = "2026-12-23T10:15:07Z",
                     .source = "door",
                     .kind = kind,
                     .node = "3",
                     .user = "42",
                     .alias = alias,
                     .realName = "Real, Name",
                     .slot = slot,
                     .door = "Door " + std::to_string(slot),
                     .amount = amount,
                     .totalAfter = amount + 1,
                     .state = state};
}

TEST(Ledger, LinesAreWrittenAsDesignedAndReadBack) {
  LedgerEntry e = Entry("=Jo", 2, LedgerKind::Pledge, 25, LedgerState::Pending);
  std::string line = EncodeLedgerLine(e);
  EXPECT_EQ(line, "2026-12-23T10:15:07Z,door,pledge,3,42,'=Jo,\"Real, Name\",2,Door 2,25,26,pending\r\n");
  EXPECT_EQ(line.substr(StateOffsetInLine(line), 7), "pending");
  std::string file = std::string(kLedgerStart) + line + EncodeLedgerLine(Entry("Bo", 3, LedgerKind::Payment, 5, LedgerState::Applied));
  EXPECT_EQ(std::string(kLedgerStart),
            "\xEF\xBB\xBFtime_utc,source,kind,node,user,alias,real_name,slot,door,amount,total_after,state\r\n");
  std::vector<std::string> problems;
  size_t complete = 0;
  std::vector<LedgerEntry> entries = DecodeLedger(file + "2026-12-23T10:15:08Z,door,pl", problems, complete);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(complete, file.size());
  EXPECT_EQ(problems, std::vector<std::string>{"the last line has no line end (cut short when it was written)"});
  EXPECT_EQ(entries[0].alias, "=Jo");
  EXPECT_EQ(entries[0].realName, "Real, Name");
  EXPECT_EQ(entries[0].state, LedgerState::Pending);
  EXPECT_EQ(file.substr(entries[0].stateOffset, 7), "pending");
  EXPECT_EQ(entries[1].kind, LedgerKind::Payment);
  EXPECT_EQ(file.substr(entries[1].stateOffset, 7), "applied");
}

TEST(Ledger, LinesThatAreNoEntryAreNamed) {
  std::string file = std::string(kLedgerStart) + "a,b\r\n" +
                     "t,door,gift,3,42,a,b,2,D,25,26,applied\r\n" + "t,door,pledge,3,42,a,b,2,D,25,26,undone\r\n";
  std::vector<std::string> problems;
  size_t complete = 0;
  EXPECT_TRUE(DecodeLedger(file, problems, complete).empty());
  EXPECT_EQ(problems, (std::vector<std::string>{
                          "line 2 is not an entry of 12 fields",
                          "line 3 has a kind, slot, amount or state that is none of those an entry holds",
                          "line 4 has a kind, slot, amount or state that is none of those an entry holds"}));
}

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
