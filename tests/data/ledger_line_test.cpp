// The ledger's lines: written as designed, each field held to its rule, and
// a line cut short told from every other.
#include <gtest/gtest.h>

#include "data/csv.h"
#include "data/ledger_entry.h"
#include "data/ledger_line.h"
#include "data/ledger_scan.h"

namespace {

const std::string kCutShort =
    "the last line has no line end and is the start of one of ours, cut short when it was added: it was never "
    "counted, and the next edit of the drive removes it";

TEST(LedgerText, ControlBytesAreBlanksAndTheRestUtf8) {
  EXPECT_EQ(LedgerText("J\x1b[2J\x01\x7f"
                       "an\x84"),
            "J [2J  an\xC3\xA4");
}

TEST(Ledger, LinesAreWrittenAsDesignedAndReadBack) {
  LedgerEntry e = Entry("=Jo", 2, LedgerKind::Pledge, 25, LedgerState::Pending);
  std::string line = EncodeLedgerLine(e);
  EXPECT_EQ(line, "2026-12-23T10:15:07Z,door,pledge,3,42,'=Jo,\"Real, Name\",2,Door 2,25,26,pending\r\n");
  EXPECT_EQ(line.substr(StateOffsetInLine(line), 7), "pending");
  std::string file =
      std::string(kLedgerStart) + line + EncodeLedgerLine(Entry("Bo", 3, LedgerKind::Payment, 5, LedgerState::Applied));
  EXPECT_EQ(std::string(kLedgerStart),
            "\xEF\xBB\xBFtime_utc,source,kind,node,user,alias,real_name,slot,door,amount,total_after,state\r\n");
  std::vector<std::string> problems;
  size_t complete = 0;
  std::vector<LedgerEntry> entries = DecodeLedger(file + "2026-12-23T10:15:08Z,door,pl", problems, complete);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(complete, file.size());
  EXPECT_EQ(problems, std::vector<std::string>{kCutShort});
  EXPECT_EQ(entries[0].alias, "=Jo");
  EXPECT_EQ(entries[0].realName, "Real, Name");
  EXPECT_EQ(entries[0].state, LedgerState::Pending);
  EXPECT_EQ(file.substr(entries[0].stateOffset, 7), "pending");
  EXPECT_EQ(entries[1].kind, LedgerKind::Payment);
  EXPECT_EQ(file.substr(entries[1].stateOffset, 7), "applied");
}

// Each field held to its rule: a line that breaks one is named with the
// field and left out; the bounds themselves are entries.
TEST(Ledger, EveryFieldIsHeldToItsRule) {
  const std::string good = "2026-12-23T10:15:07Z,door,pledge,3,42,a,b,2,D,25,26,applied";
  // A good line with field `field` (0 to 11) made `value`.
  auto with = [&good](size_t field, const std::string& value) {
    std::vector<std::string> f;
    DecodeCsvLine(good, f);
    f[field] = value;
    std::string line;
    for (size_t i = 0; i < f.size(); ++i) line += (i > 0 ? "," : "") + f[i];
    return line;
  };
  const std::pair<std::string, std::string> broken[] = {
      {"a,b", "is not an entry of 12 fields"},
      {good + ",x", "is not an entry of 12 fields"},
      {with(0, "t"), "has time_utc 't', not a time such as 2026-12-23T10:15:07Z"},
      {with(0, "2026-13-23T10:15:07Z"), "has time_utc '2026-13-23T10:15:07Z', not a time such as 2026-12-23T10:15:07Z"},
      {with(0, "2026-12-23 10:15:07"), "has time_utc '2026-12-23 10:15:07', not a time such as 2026-12-23T10:15:07Z"},
      {with(1, "board"), "has source 'board', neither door nor sysop"},
      {with(2, "gift"), "has kind 'gift', neither pledge nor payment"},
      {with(7, "0"), "has slot '0', not a slot from 1 to 50"},
      {with(7, "51"), "has slot '51', not a slot from 1 to 50"},
      {with(7, "999999"), "has slot '999999', not a slot from 1 to 50"},
      {with(7, "-1"), "has slot '-1', not a slot from 1 to 50"},
      {with(7, ""), "has slot '', not a slot from 1 to 50"},
      {with(9, "0"), "has amount '0', not a number of dollars from 1 to 65535"},
      {with(9, "65536"), "has amount '65536', not a number of dollars from 1 to 65535"},
      {with(10, "24"), "has total_after '24', not a number of dollars from the amount to 65535"},
      {with(10, "65536"), "has total_after '65536', not a number of dollars from the amount to 65535"},
      {with(11, "undone"), "has state 'undone', none of pending, applied and dropped"},
      {with(11, "Applied"), "has state 'Applied', none of pending, applied and dropped"},
      {with(1, "do\x1bor"), "has source 'do?or', neither door nor sysop"},
      {with(1, "the door of the board and a long name"),
       "has source 'the door of the board an...', neither door nor sysop"},
  };
  for (const auto& [line, why] : broken) {
    SCOPED_TRACE(line);
    std::vector<std::string> problems;
    size_t complete = 0;
    EXPECT_TRUE(DecodeLedger(std::string(kLedgerStart) + line + "\r\n", problems, complete).empty());
    EXPECT_EQ(problems, std::vector<std::string>{"line 2 " + why});
  }
  const std::string bounds[] = {// clang-format off
      with(7, "50"), with(7, "1"), with(7, "007"), with(10, "25"), with(1, "sysop"), with(0, "2026-02-29T23:59:60Z"),
      "2026-12-23T10:15:07Z,door,payment,3,42,a,b,2,D,65535,65535,pending"};
  for (const std::string& line : bounds) {
    LedgerEntry entry;
    Status decoded = DecodeLedgerLine(line, entry);
    EXPECT_TRUE(decoded.ok()) << line << ": " << decoded.message;
  }
}

// Only the start of a line as an edit writes it, pending, is a line of ours
// cut short: every field before the cut the encoder's own bytes, the one cut
// the start of such bytes. Anything else, a line typed by hand without its
// line end among them, is kept.
TEST(Ledger, ALineCutShortIsOnlyAPartOfOurs) {
  const std::string ours[] = {
      "2026-12-23T10:15:07Z,door,pledge,3,42,\"Bo, x\",b,2,D,25,26,pending",
      "2026-12-23T10:15:07Z,door,pledge,3,42,'=Jo,\"say \"\"hi\"\"\",50,\" D \",500,65535,pending",
      "2026-12-23T10:15:07Z,sysop,payment,,,Jo,,3,Door,10,10,pending",
                                // clang-format on
  };
  for (const std::string& line : ours)
    for (size_t cut = 1; cut < line.size(); ++cut)
      EXPECT_TRUE(IsCutShortEntry(line.substr(0, cut), false)) << line.substr(0, cut);
  // Every text as the encoder writes it, in every text field, cut anywhere.
  const std::string texts[] = {"",    "Jo", "Smith, Jo", "say \"hi\"",  " padded ", "=1+1", "'Tis", "''", "-",
                               "a;b", "\"", "\"\"",      "J\xC3\xA4ne", "@x",       "+",    "a,",   ",a", "a \""};
  for (const std::string& text : texts) {
    LedgerEntry entry = Entry(text, 50, LedgerKind::Payment, 65535, LedgerState::Pending);
    entry.realName = entry.door = entry.node = entry.user = text;
    entry.totalAfter = 65535;
    std::string line = EncodeLedgerLine(entry);
    line.resize(line.size() - 2 - kLedgerStateWidth + 6);  // up to "pendin"
    for (size_t cut = 1; cut <= line.size(); ++cut)
      EXPECT_TRUE(IsCutShortEntry(line.substr(0, cut), false)) << line.substr(0, cut);
  }
  const std::string header = std::string(kLedgerStart).substr(0, std::string(kLedgerStart).size() - 2);
  for (size_t cut = 1; cut <= header.size(); ++cut) EXPECT_TRUE(IsCutShortEntry(header.substr(0, cut), true)) << cut;
  const std::string start = "2026-12-23T10:15:07Z,door,pledge,3,42,";
  const std::string kept[] = {
      // clang-format off
      ours[0],                                                         // whole: a line without its end
      "2026-12-23T10:15:07Z,door,pledge,3,42,a,b,2,D,25,26,applied",  // whole
      "2026-12-23T10:15:07Z,door,pledge,3,42,a,b,2,D,25,26,appl",     // no part of pending
      "2026-12-23T10:15:07Z,door,pledge,3,42,a,b,x",                  // a slot that is no number
      "2026-12-23T10:15:07Z,board",
      "2026-12-23X",
      "Jo pledged 5",
      std::string(30, '\0'),
      "2026-12-23T10:15:07Z,door,pledge,3,42,a,b,2,D,25,26,pending,x",
      "2026-12-23T10:1\r",
      // Numbers the encoder never writes: leading zeros, out of range,
      // total_after below the amount.
      start + "a,b,07",
      start + "a,b,51",
      start + "a,b,0",
      start + "a,b,2,D,025",
      start + "a,b,2,D,65536",
      start + "a,b,2,D,25,24,",
      start + "a,b,2,D,65535,7",
      start + "a,b,2,D,25,26,\"pending",
      // Texts the encoder writes otherwise: a formula unmarked, a blank
      // first unquoted, quotes around a text that needs none, a quote in an
      // unquoted text, a semicolon unquoted.
      start + "=Jo,b",
      start + " Jo,b",
      start + "\"Jo\",b",
      start + "J\"o",
      start + "a;b",
      start + "'Jo",
      // The sysop's own entries have no node and no user.
      "2026-12-23T10:15:07Z,sysop,payment,3,",
      "2026-12-23 10:15",  // a time as a sysop types it
      // clang-format on
  };
  for (const std::string& tail : kept) EXPECT_FALSE(IsCutShortEntry(tail, false)) << tail;
  EXPECT_FALSE(IsCutShortEntry(header.substr(0, 10), false));  // a header part only at the start
  EXPECT_FALSE(IsCutShortEntry("", true));
}

}  // namespace
