/*
 * Follows ledger entries from fields to CSV lines, back through the decoder, and on to the sums
 * and picks made from them. DecodeLedger reads a whole file and returns the entries, the problems
 * and the offset where the complete lines end; LedgerScan gives the same from pieces, with its
 * visit set first, then FeedLedger for each piece and EndLedger once. The caller tests depend on
 * order: a CallerIndex learns which user record carries an alias as entries pass, so the same
 * entries in another order can belong to other callers.
 */
#include "data/ledger.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// A comma, semicolon, quote or outer blank puts the field in quotes; a first =, +, -, @ or tab
// gets an apostrophe, inside the quotes if there are any. A first apostrophe gets one too, so that
// the decoder can take one off without losing the text's own: 'Tis is written ''Tis and read back
// as 'Tis.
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
      // A spreadsheet that splits at semicolons sees one cell.
      {"a;=1+1", "\"a;=1+1\""},
      {"=1;2", "\"'=1;2\""},
  };
  for (const auto& [text, field] : cases) {
    EXPECT_EQ(EncodeCsvField(text), field) << text;
    std::vector<std::string> fields;
    // The field stands twice on the line, so that it is read back once up to a comma and once up
    // to the end of the line.
    ASSERT_TRUE(DecodeCsvLine(field + "," + field, fields));
    EXPECT_EQ(fields, (std::vector<std::string>{text, text})) << field;
  }
  // A quote that is still open when the line ends makes the whole line fail; the rest is not taken
  // as the field's text.
  std::vector<std::string> fields;
  EXPECT_FALSE(DecodeCsvLine("\"open", fields));
}

TEST(LedgerText, ControlBytesAreBlanksAndTheRestUtf8) {
  // Each of the three control bytes becomes one blank, and the harmless rest of the escape
  // sequence stays as text. Byte 0x84 is read as code page 437, where it is a-umlaut, C3 A4 in
  // UTF-8. The literal is split because the a after \x7f would otherwise be read as another hex
  // digit.
  EXPECT_EQ(LedgerText("J\x1b[2J\x01\x7f" "an\x84"), "J [2J  an\xC3\xA4");
}

// Each entry gets user 42, so entries made here belong to one caller whatever their alias. The
// real name has a comma to force quoting. The total is one above the amount, so an amount of 65535
// would give a line the decoder refuses.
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
  // The three states are seven letters each, so the state's offset and a width of 7 are enough to
  // find it, and one state can stand in another's place without moving a byte.
  EXPECT_EQ(line.substr(StateOffsetInLine(line), 7), "pending");
  std::string file = std::string(kLedgerStart) + line + EncodeLedgerLine(Entry("Bo", 3, LedgerKind::Payment, 5, LedgerState::Applied));
  // The first three bytes are the UTF-8 byte order mark; they count in the file offsets checked
  // below.
  EXPECT_EQ(std::string(kLedgerStart),
            "\xEF\xBB\xBFtime_utc,source,kind,node,user,alias,real_name,slot,door,amount,total_after,state\r\n");
  std::vector<std::string> problems;
  size_t complete = 0;
  // The added piece has no line end and stops inside the kind, so it gives a problem but no entry,
  // and complete stays at the place where it begins.
  std::vector<LedgerEntry> entries = DecodeLedger(file + "2026-12-23T10:15:08Z,door,pl", problems, complete);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(complete, file.size());
  EXPECT_EQ(problems, std::vector<std::string>{"the last line has no line end (cut short when it was written)"});
  EXPECT_EQ(entries[0].alias, "=Jo");
  EXPECT_EQ(entries[0].realName, "Real, Name");
  EXPECT_EQ(entries[0].state, LedgerState::Pending);
  // stateOffset counts from the start of the file, header included, unlike StateOffsetInLine,
  // which counts from the start of the line.
  EXPECT_EQ(file.substr(entries[0].stateOffset, 7), "pending");
  EXPECT_EQ(entries[1].kind, LedgerKind::Payment);
  EXPECT_EQ(file.substr(entries[1].stateOffset, 7), "applied");
}

// Each field held to its rule: a line that breaks one is named with the
// field and left out; the bounds themselves are entries.
TEST(Ledger, EveryFieldIsHeldToItsRule) {
  // The amount is 25 and the total 26, so a total of 24 breaks only the rule that it is not below
  // the amount, while 25 is still allowed.
  const std::string good = "2026-12-23T10:15:07Z,door,pledge,3,42,a,b,2,D,25,26,applied";
  // A good line with field `field` (0 to 11) made `value`.
  auto with = [&good](size_t field, const std::string& value) {
    std::vector<std::string> f;
    DecodeCsvLine(good, f);
    f[field] = value;
    std::string line;
    // The fields are joined as they are, without quoting, so a value with a comma or a quote would
    // change the number of fields and test another rule.
    for (size_t i = 0; i < f.size(); ++i) line += (i > 0 ? "," : "") + f[i];
    return line;
  };
  // The messages also show how a bad value is quoted: a control byte appears as a question mark,
  // and a long value is cut after 24 characters with three dots added. An amount of 65536 is also
  // above the total of 26, yet the message names the amount, because that field is judged first.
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
  // Slot 007 is read as 7, so leading zeros are allowed here. The time is held to its form and
  // ranges, not to the calendar: second 60 and 29 February 2026 pass.
  const std::string bounds[] = {
      with(7, "50"), with(7, "1"), with(7, "007"), with(10, "25"), with(1, "sysop"), with(0, "2026-02-29T23:59:60Z"),
      "2026-12-23T10:15:07Z,door,payment,3,42,a,b,2,D,65535,65535,pending"};
  for (const std::string& line : bounds) {
    LedgerEntry entry;
    std::string why;
    EXPECT_TRUE(DecodeLedgerLine(line, entry, why)) << line << ": " << why;
  }
}

// A spreadsheet's save: CR or LF alone between lines, no end on the last.
TEST(Ledger, EveryLineEndIsALineAndALastLineWithoutOneIsRead) {
  const std::string a = "2026-12-23T10:15:07Z,door,pledge,3,42,a,b,2,D,25,26,applied";
  const std::string b = "2026-12-23T10:15:08Z,sysop,payment,,,c,,3,E,5,5,dropped";
  // The header's own CR LF is taken off so that each round can put its own line end there.
  const std::string header = std::string(kLedgerStart).substr(0, std::string(kLedgerStart).size() - 2);
  for (const std::string end : {"\r\n", "\r", "\n"}) {
    SCOPED_TRACE(end == "\r" ? "CR" : end == "\n" ? "LF" : "CR LF");
    for (bool lastEnded : {true, false}) {
      // The doubled line end leaves an empty line between the entries, which must be passed over
      // without a problem.
      std::string file = header + end + a + end + end + b + (lastEnded ? end : "");
      std::vector<std::string> problems;
      size_t complete = 0;
      std::vector<LedgerEntry> entries = DecodeLedger(file, problems, complete);
      // The message after << is evaluated only when the check fails, so problems[0] is not touched
      // while the list is empty.
      EXPECT_TRUE(problems.empty()) << problems[0];
      ASSERT_EQ(entries.size(), 2u);
      EXPECT_EQ(entries[0].amount, 25u);
      EXPECT_EQ(entries[1].kind, LedgerKind::Payment);
      EXPECT_EQ(file.substr(entries[0].stateOffset, 7), "applied");
      EXPECT_EQ(file.substr(entries[1].stateOffset, 7), "dropped");
      // An unended last line that is a whole entry is returned, yet complete stops before it.
      // Whoever adds to the file can tell from this that a line end is still owed.
      EXPECT_EQ(complete, lastEnded ? file.size() : file.size() - b.size());
    }
  }
}

// Fed in pieces of every size, CR apart from its LF too: the same lines.
TEST(Ledger, PiecesOfAnySizeReadAsTheWhole) {
  std::string file = std::string(kLedgerStart) + "2026-12-23T10:15:07Z,door,pledge,3,42,a,b,2,D,25,26,applied\r\n" +
                     "junk\r\r\n2026-12-23T10:15:07Z,door,pledge,3,42,a,b,4,D,5,5,pending\r\n2026-12-23T1";
  std::vector<std::string> wholeProblems;
  size_t complete = 0;
  std::vector<LedgerEntry> whole = DecodeLedger(file, wholeProblems, complete);
  ASSERT_EQ(whole.size(), 2u);
  EXPECT_EQ(wholeProblems, (std::vector<std::string>{"line 3 is not an entry of 12 fields",
                                                     "the last line has no line end (cut short when it was written)"}));
  // Pieces of one byte part every CR from its LF. A scan that forgot the CR between calls would
  // count the LF as another line and shift the line numbers.
  for (size_t piece = 1; piece <= 7; ++piece) {
    SCOPED_TRACE(piece);
    LedgerScan scan;
    std::vector<size_t> offsets;
    // The scan hands over entries while it is fed, so the visitor must be in place before the
    // first piece.
    scan.visit = [&offsets](const LedgerEntry& e) { offsets.push_back(e.stateOffset); };
    for (size_t at = 0; at < file.size(); at += piece)
      FeedLedger(scan, file.data() + at, std::min(piece, file.size() - at));
    // Only the end of the input shows that the tail has no line end, so its problem appears with
    // this call.
    EndLedger(scan);
    EXPECT_EQ(scan.problems, wholeProblems);
    EXPECT_EQ(offsets, (std::vector<size_t>{whole[0].stateOffset, whole[1].stateOffset}));
    EXPECT_EQ(scan.tailStart, complete);
  }
}

// However many lines are no entry and however long they are, the scan keeps
// a few names and no line's bytes past the longest entry.
TEST(Ledger, ProblemsAndLongLinesAreBounded) {
  LedgerScan scan;
  std::string header = std::string(kLedgerStart);
  FeedLedger(scan, header.data(), header.size());
  std::string junk = "junk\r\n";
  for (int i = 0; i < 1000; ++i) FeedLedger(scan, junk.data(), junk.size());
  std::string zeros(1 << 20, '\0');
  for (int i = 0; i < 3; ++i) FeedLedger(scan, zeros.data(), zeros.size());
  // The capacity is checked, not the size, since a line that was gathered and then cleared would
  // still hold its memory. It is checked after 3 MiB without a line end.
  EXPECT_LE(scan.line.capacity(), kLongestLedgerLine);
  EndLedger(scan);
  ASSERT_EQ(scan.problems.size(), kNamedLedgerProblems + 1);
  EXPECT_EQ(scan.problems[0], "line 2 is not an entry of 12 fields");
  // The 1000 junk lines and the unended run of zeros make 1001 that are no entry: 20 are named and
  // 981 are only counted.
  EXPECT_EQ(scan.problems.back(), "and 981 more lines that are no entry");
}

// Only a pending line of ours cut short before its line end is one.
TEST(Ledger, ALineCutShortIsOnlyAPartOfOurs) {
  const std::string ours = "2026-12-23T10:15:07Z,door,pledge,3,42,\"Bo, x\",b,2,D,25,26,pending";
  // The quoted alias holds a comma, so some cuts fall inside open quotes and must still count as a
  // part of ours. The longest cut ends in "pendin"; the whole word is among the kept ones below.
  for (size_t cut = 1; cut < ours.size(); ++cut) EXPECT_TRUE(IsCutShortEntry(ours.substr(0, cut), false)) << cut;
  const std::string header = std::string(kLedgerStart).substr(0, std::string(kLedgerStart).size() - 2);
  // Here the cut may be the full length: a header that lacks only its line end still counts as cut
  // short, while a whole entry does not.
  for (size_t cut = 1; cut <= header.size(); ++cut) EXPECT_TRUE(IsCutShortEntry(header.substr(0, cut), true)) << cut;
  const std::string kept[] = {
      ours,                                                            // whole: a line without its end
      "2026-12-23T10:15:07Z,door,pledge,3,42,a,b,2,D,25,26,applied",  // whole
      "2026-12-23T10:15:07Z,door,pledge,3,42,a,b,2,D,25,26,appl",     // no part of pending
      "2026-12-23T10:15:07Z,door,pledge,3,42,a,b,x",                  // a slot that is no number
      "2026-12-23T10:15:07Z,board",
      "2026-12-23X",
      "Jo pledged 5",
      std::string(30, '\0'),
      "2026-12-23T10:15:07Z,door,pledge,3,42,a,b,2,D,25,26,pending,x",
      "2026-12-23T10:1\r",
  };
  for (const std::string& tail : kept) EXPECT_FALSE(IsCutShortEntry(tail, false)) << tail;
  EXPECT_FALSE(IsCutShortEntry(header.substr(0, 10), false));  // a header part only at the start
  EXPECT_FALSE(IsCutShortEntry("", true));
}

// All five entries have user 42, so they are one caller. Pledges of 25 and 10 and a payment of 30
// leave 5 owed, and the dropped 40 and pending 7 count nowhere.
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
  // Doors come in the order of their slots, not of the entries, where slot 3 is first.
  EXPECT_EQ(doors[0].key, "2");
  EXPECT_EQ(doors[0].pledged, 10u);
  EXPECT_EQ(doors[1].key, "3");
  EXPECT_EQ(doors[1].name, "Door 3");
  EXPECT_EQ(doors[1].pledged, 25u);
  EXPECT_EQ(doors[1].paid, 30u);
  // 30 paid on 25 pledged leaves 0 owed: paying too much neither goes below zero nor wraps the
  // unsigned number.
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

// Makes applied entries for slot 2, so the sums count each of them and only source, user, alias,
// kind and amount tell them apart. An empty user or "0" stands for no record.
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
  // A caller is shown under the first alias seen for the record, not the later "Bartholo". The sum
  // is 10 + 5 pledged, and the sysop's 4 paid follows the handle to record 7.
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
  // CallerOf learns from an entry as well as naming its caller, so one index has to see the
  // entries in ledger order. The key is # with the record's number, leading zeros gone (07 is #7),
  // or = with the alias in small letters.
  for (const LedgerEntry& e : entries) keys.push_back(CallerOf(index, e));
  EXPECT_EQ(keys, (std::vector<std::string>{"#7", "#7", "#7", "#8", "=walk-in", "=walk-in", "=guest", "=guest"}));
}

// The amounts of the entries picked for the caller whose own entry is `own`:
// those of a two-read pick, and those of CallerOf with every caller indexed.
std::vector<unsigned> Picked(const LedgerEntry& own, const std::vector<LedgerEntry>& ledger) {
  CallerPick pick = StartCallerPick(own);
  // The first read must end before the second begins: the pick has to know the caller's aliases
  // from the whole ledger before it judges the first entry.
  if (NeedsAliasRead(pick))
    for (const LedgerEntry& e : ledger) LearnCallerAliases(pick, e);
  for (const LedgerEntry& e : ledger) PickCallersEntry(pick, e);
  std::vector<unsigned> amounts;
  for (const LedgerEntry& e : pick.mine) amounts.push_back(e.amount);
  return amounts;
}
std::vector<unsigned> PickedWithEveryCaller(const LedgerEntry& own, const std::vector<LedgerEntry>& ledger) {
  CallerIndex index;
  // Asked before the ledger is read, so that the caller's present alias is claimed for their
  // record first. Asked afterwards, "bart" would belong to record 8, and record 7 as Bart would
  // lose entry 4.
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
  // The amounts run from 1 to 10 without repeats, so a list of amounts names exactly which entries
  // were picked.
  const std::vector<LedgerEntry> ledger = {
      From("door", "7", "Bartholomew", LedgerKind::Pledge, 1),
      From("door", "8", "Bart", LedgerKind::Pledge, 2),      // record 8 carries "bart" first
      From("door", "7", "Bart", LedgerKind::Pledge, 3),
      From("sysop", "", "bart", LedgerKind::Payment, 4),     // record 8's
      From("door", "7", "Bartho", LedgerKind::Pledge, 5),    // record 7 carries "bartho" first
      From("sysop", "", "BARTHO", LedgerKind::Payment, 6),   // record 7's
      From("sysop", "", "Bartholomew", LedgerKind::Payment, 7),
      From("sysop", "", "Walk-in", LedgerKind::Pledge, 8),   // no record carries it yet: by name
      From("door", "9", "Walk-in", LedgerKind::Pledge, 9),
      From("sysop", "", "walk-in", LedgerKind::Payment, 10), // record 9's
  };
  // An alias belongs to a record only from the entry that first carries it. Entry 8 therefore
  // stays with the walk-in by name, while entry 10, after record 9 took the alias, goes to record
  // 9.
  struct {
    const char* name;
    LedgerEntry own;
    std::vector<unsigned> mine;
  } cases[] = {
      {"record 7 as Bartholomew", From("door", "7", "Bartholomew", LedgerKind::Pledge, 1), {1, 3, 5, 6, 7}},
      {"record 7 as Bart: this call's alias is theirs", From("door", "007", "Bart", LedgerKind::Pledge, 1),
       {1, 3, 4, 5, 6, 7}},
      {"record 8", From("door", "8", "Bart", LedgerKind::Pledge, 1), {2, 4}},
      {"no record: by name, until a record carries it", From("door", "", "walk-in", LedgerKind::Pledge, 1), {8}},
      {"record 9 by another alias now", From("door", "9", "Walker", LedgerKind::Pledge, 1), {9, 10}},
      {"a caller the ledger has not seen", From("door", "11", "Newcomer", LedgerKind::Pledge, 1), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both ways are held to the list written by hand, so a mistake they share would show here,
    // which the random rounds below cannot do.
    EXPECT_EQ(Picked(c.own, ledger), c.mine);
    EXPECT_EQ(PickedWithEveryCaller(c.own, ledger), c.mine);
  }
  // Random ledgers of few records and aliases, where claims cross most.
  std::mt19937 random(35);
  // "1" and "01" are one record, and "a" and "A" one alias, so few names meet often. The empty
  // record makes a sysop's entry.
  const char* const records[] = {"", "1", "2", "01", "3"};
  const char* const aliases[] = {"a", "A", "b", "c"};
  for (int round = 0; round < 2000; ++round) {
    std::vector<LedgerEntry> random_ledger;
    // The count is drawn once, 0 to 11, so empty ledgers occur too. n is also the amount, which
    // keeps the amounts distinct within a round.
    for (unsigned n = 1, count = random() % 12; n <= count; ++n) {
      const char* record = records[random() % 5];
      random_ledger.push_back(From(*record ? "door" : "sysop", record, aliases[random() % 4], LedgerKind::Pledge, n));
    }
    LedgerEntry own = From("door", records[random() % 5], aliases[random() % 4], LedgerKind::Pledge, 1);
    // The round's number is printed on failure, and the first round that differs ends the test.
    ASSERT_EQ(Picked(own, random_ledger), PickedWithEveryCaller(own, random_ledger)) << round;
  }
}

}  // namespace
