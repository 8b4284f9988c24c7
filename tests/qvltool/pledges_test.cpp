// The ledger from the sysop's side: `pledge` and `pay` with --from put the
// sysop's entries into it in the same step as QVL.DAT, `pledges` sums it per
// door and per caller, as a table or CSV; a pledge left pending by a killed
// edit is settled by the next edit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/bulletin_text.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

const std::string kHeader =
    "\xEF\xBB\xBFtime_utc,source,kind,node,user,alias,real_name,slot,door,amount,total_after,state\r\n";

// The ledger's lines after its header, each without its time.
std::vector<std::string> Entries(const std::string& ledger) {
  EXPECT_EQ(ledger.substr(0, kHeader.size()), kHeader);
  std::vector<std::string> lines;
  for (const std::string& line : SplitLines(ledger.substr(kHeader.size()))) lines.push_back(line.substr(21));
  return lines;
}

class PledgesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(RunQvltool(dir_.path(), {"init"}).exitCode, 0); }
  TempDir dir_;
};

TEST_F(PledgesTest, SysopEntriesGoIntoTheLedgerAndAreSummed) {
  EXPECT_EQ(RunQvltool(dir_.path(), {"pledge", "2", "10", "--from", "=Jo"}).exitCode, 0);
  EXPECT_EQ(RunQvltool(dir_.path(), {"pledge", "2", "5", "--from", "Bo, the 2nd"}).exitCode, 0);
  EXPECT_EQ(RunQvltool(dir_.path(), {"pay", "2", "12", "--from", "=jo"}).exitCode, 0);
  EXPECT_EQ(RunQvltool(dir_.path(), {"pledge", "2", "1"}).exitCode, 0);  // not from anyone: not in the ledger
  EXPECT_EQ(Entries(ReadFile(dir_ / "QVLEDGER.CSV")),
            (std::vector<std::string>{"sysop,pledge,,,'=Jo,,2,First door,10,10,applied",
                                      "sysop,pledge,,,\"Bo, the 2nd\",,2,First door,5,15,applied",
                                      "sysop,payment,,,'=jo,,2,First door,12,12,applied"}));
  RunResult table = RunQvltool(dir_.path(), {"pledges"});
  EXPECT_EQ(table.exitCode, 0) << table.err;
  EXPECT_EQ(
      table.out,
      "Per door:\n"
      "slot  door" +
          Blanks(36) +
          "  pledged     paid     owed\n"
          "   2  First door" +
          Blanks(30) +
          "      $15      $12       $3\n"
          "\n"
          "Per caller:\n"
          "caller" +
          Blanks(40) +
          "  pledged     paid     owed\n"
          "=Jo" +
          Blanks(43) +
          "      $10      $12       $0\n"
          "Bo, the 2nd" +
          Blanks(35) +
          "       $5       $0       $5\n"
          "\n"
          "QVL.DAT differs from the ledger (the bulletin shows QVL.DAT):\n"
          "slot 2 (First door): pledged $16 in QVL.DAT, $15 in the ledger: $1 more in QVL.DAT, as amounts entered "
          "without --from (and those set with `qvltool set` or `build`) are in QVL.DAT only\n");
  RunResult csv = RunQvltool(dir_.path(), {"pledges", "--csv"});
  EXPECT_EQ(csv.out,
            "\xEF\xBB\xBFper,slot,name,pledged,paid,owed\r\n"
            "door,2,First door,15,12,3\r\n"
            "caller,,'=Jo,10,12,0\r\n"
            "caller,,\"Bo, the 2nd\",5,0,5\r\n");
  EXPECT_EQ(csv.err,
            "qvltool: warning: slot 2 (First door): pledged $16 in QVL.DAT, $15 in the ledger: $1 more in QVL.DAT, as "
            "amounts entered without --from (and those set with `qvltool set` or `build`) are in QVL.DAT only\n");
}

// QVL.DAT is what the bulletin shows; the report says where the ledger does
// not add up to it, by how much and why.
TEST_F(PledgesTest, WhereQvlDatAndTheLedgerDifferItIsSaid) {
  const std::string differ = "\nQVL.DAT differs from the ledger (the bulletin shows QVL.DAT):\n";
  // A sysop's day without --from: nothing in the ledger, all in QVL.DAT.
  ASSERT_EQ(RunQvltool(dir_.path(), {"pledge", "2", "10"}).exitCode, 0);
  ASSERT_EQ(RunQvltool(dir_.path(), {"pay", "2", "5"}).exitCode, 0);
  RunResult day = RunQvltool(dir_.path(), {"pledges"});
  EXPECT_EQ(day.exitCode, 0);
  EXPECT_EQ(day.out,
            "no pledges or payments in the ledger yet\n" + differ +
                "slot 2 (First door): pledged $10 in QVL.DAT, $0 in the ledger: $10 more in QVL.DAT, as amounts "
                "entered without --from (and those set with `qvltool set` or `build`) are in QVL.DAT only\n"
                "slot 2 (First door): paid $5 in QVL.DAT, $0 in the ledger: $5 more in QVL.DAT, as amounts "
                "entered without --from (and those set with `qvltool set` or `build`) are in QVL.DAT only\n");
  // Lowered below the ledger's entries; paid agrees again.
  ASSERT_EQ(RunQvltool(dir_.path(), {"pledge", "2", "20", "--from", "Jo"}).exitCode, 0);
  ASSERT_EQ(RunQvltool(dir_.path(), {"pay", "2", "4", "--from", "Jo"}).exitCode, 0);
  ASSERT_EQ(RunQvltool(dir_.path(), {"set", "2", "pledged=12", "paid=4"}).exitCode, 0);
  RunResult lowered = RunQvltool(dir_.path(), {"pledges"});
  EXPECT_NE(lowered.out.find(differ + "slot 2 (First door): pledged $12 in QVL.DAT, $20 in the ledger: $8 less in "
                                      "QVL.DAT, lowered there after the ledger's entries (by `qvltool set` or "
                                      "`build`)\n"),
            std::string::npos)
      << lowered.out;
  EXPECT_EQ(lowered.out.find("paid $"), std::string::npos) << lowered.out;
  ASSERT_EQ(RunQvltool(dir_.path(), {"set", "2", "pledged=20"}).exitCode, 0);
  EXPECT_EQ(RunQvltool(dir_.path(), {"pledges"}).out.find("differs"), std::string::npos);
}

// A door's name is what its amounts and ledger lines count for: `set` renames
// or blanks a door that has any only with --force, and says why.
TEST_F(PledgesTest, RenamingADoorThatHasGatheredAmountsNeedsForce) {
  ASSERT_EQ(RunQvltool(dir_.path(), {"pledge", "2", "10", "--from", "Jo"}).exitCode, 0);
  ASSERT_EQ(RunQvltool(dir_.path(), {"set", "2", "pledged=0"}).exitCode, 0);  // only the ledger's line is left
  std::string doors = ReadFile(dir_ / "QVL.DAT"), ledger = ReadFile(dir_ / "QVLEDGER.CSV");
  struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"set", "2", "name=Trade Wars", "cost=40"},
       "qvltool: slot 2 is First door, with 1 line in QVLEDGER.CSV: renamed, they would count for Trade Wars; nothing "
       "was changed: a new door goes into a free slot, and --force renames this one all the same\n"},
      {{"set", "2", "name="},
       "qvltool: slot 2 is First door, with 1 line in QVLEDGER.CSV: blanked, the bulletin would leave them out; "
       "nothing was changed: --force blanks it all the same\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[2]);
    RunResult result = RunQvltool(dir_.path(), c.args);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(ReadFile(dir_ / "QVL.DAT"), doors);
    EXPECT_EQ(ReadFile(dir_ / "QVLEDGER.CSV"), ledger);
  }
  // Its own name again, or a slot of its own, is no rename.
  EXPECT_EQ(RunQvltool(dir_.path(), {"set", "2", "name=First door", "cost=30"}).exitCode, 0);
  EXPECT_EQ(RunQvltool(dir_.path(), {"set", "3", "name=Trade Wars"}).exitCode, 0);
  // The amounts in QVL.DAT alone are enough, whatever else is set with the name.
  ASSERT_EQ(RunQvltool(dir_.path(), {"pay", "3", "7"}).exitCode, 0);
  RunResult paid = RunQvltool(dir_.path(), {"set", "3", "name=LORD", "paid=0"});
  EXPECT_EQ(paid.exitCode, 1);
  EXPECT_EQ(paid.err.rfind("qvltool: slot 3 is Trade Wars, with $7 paid: renamed, they would count for LORD;", 0), 0u)
      << paid.err;
  RunResult forced = RunQvltool(dir_.path(), {"set", "2", "name=Trade Wars 2", "--force"});
  EXPECT_EQ(forced.exitCode, 0) << forced.err;
  EXPECT_EQ(forced.out, "  Trade Wars 2" + Blanks(28) + " Need Pledges    $30     $0     $0  \n");
}

TEST_F(PledgesTest, APendingEntryIsSettledByTheNextEditAndNotCountedTill) {
  EXPECT_EQ(RunQvltool(dir_.path(), {"pledge", "2", "10", "--from", "Jo"}).exitCode, 0);
  // As a kill between the ledger's line and the replace of QVL.DAT leaves it:
  // pending, and not counted in QVL.DAT.
  std::string ledger = ReadFile(dir_ / "QVLEDGER.CSV");
  WriteFile(dir_ / "QVLEDGER.CSV",
            ledger + "2026-12-23T10:15:07Z,door,pledge,3,42,Bo,Bo Real,2,First door,5,15,pending\r\n" +
                "2026-12-23T10:15:08Z,door,pl");  // and a line cut short after it
  RunResult listed = RunQvltool(dir_.path(), {"pledges", "--csv"});
  EXPECT_NE(listed.err.find("a pledge of $5 to slot 2 is pending"), std::string::npos) << listed.err;
  EXPECT_EQ(listed.out,
            "\xEF\xBB\xBFper,slot,name,pledged,paid,owed\r\ndoor,2,First door,10,0,10\r\ncaller,,Jo,10,0,10\r\n");
  RunResult check = RunQvltool(dir_.path(), {"check"});
  EXPECT_NE(check.out.find("warning: QVLEDGER.CSV holds an entry left pending by an edit that was stopped (slot 2, "
                           "$5): the next edit marks it applied or dropped, as QVL.DAT shows it\n"),
            std::string::npos)
      << check.out;
  EXPECT_EQ(RunQvltool(dir_.path(), {"pay", "2", "3"}).exitCode, 0);
  EXPECT_EQ(Entries(ReadFile(dir_ / "QVLEDGER.CSV")),
            (std::vector<std::string>{"sysop,pledge,,,Jo,,2,First door,10,10,applied",
                                      "door,pledge,3,42,Bo,Bo Real,2,First door,5,15,dropped"}));
}

// Past the first 20 pending entries the rest are counted, the count's noun
// agreeing with it.
TEST_F(PledgesTest, PendingEntriesPastTheNamedAreCountedInAgreement) {
  EXPECT_EQ(RunQvltool(dir_.path(), {"pledge", "2", "10", "--from", "Jo"}).exitCode, 0);
  const std::string ledger = ReadFile(dir_ / "QVLEDGER.CSV");
  const std::string pending = "2026-12-23T10:15:07Z,door,pledge,3,42,Bo,Bo Real,2,First door,5,15,pending\r\n";
  for (int more : {1, 2}) {
    SCOPED_TRACE(more);
    std::string lines = ledger;
    for (int n = 0; n < 20 + more; ++n) lines += pending;
    WriteFile(dir_ / "QVLEDGER.CSV", lines);
    RunResult listed = RunQvltool(dir_.path(), {"pledges"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    const std::string said = more == 1 ? "qvltool: warning: QVLEDGER.CSV: and 1 more pending entry\n"
                                       : "qvltool: warning: QVLEDGER.CSV: and 2 more pending entries\n";
    EXPECT_NE(listed.err.find(said), std::string::npos) << listed.err;
  }
}

TEST_F(PledgesTest, ABlankNameAndAnEmptyLedgerAreSaidSo) {
  // An empty name is no name either: --from is a name or left out.
  for (const char* name : {" \t", ""}) {
    RunResult blank = RunQvltool(dir_.path(), {"pledge", "2", "10", "--from", name});
    EXPECT_EQ(blank.exitCode, 1);
    EXPECT_EQ(blank.err, "qvltool: --from needs a name, not blanks\n");
  }
  EXPECT_FALSE(FileExists(dir_ / "QVLEDGER.CSV"));
  EXPECT_EQ(ReadFile(dir_ / "QVL.DAT").substr(438 + 53, 2), std::string(2, '\0'));
  EXPECT_EQ(RunQvltool(dir_.path(), {"pledges"}).out, "no pledges or payments in the ledger yet\n");
}

// A spreadsheet's save ends lines in CR alone, or LF alone, and may leave the
// last line without an end: every line is read, and an edit that has no
// pledge to add leaves the ledger byte for byte; one that has adds its line
// after them, on a line of its own.
TEST_F(PledgesTest, LineEndsOfASpreadsheetAreLinesAndNeverCut) {
  const std::string a = "2026-12-23T10:15:07Z,door,pledge,3,42,Bo,Bo Real,2,First door,5,5,applied";
  const std::string b = "2026-12-23T10:15:08Z,sysop,payment,,,Bo,,2,First door,3,3,applied";
  const std::string header = kHeader.substr(0, kHeader.size() - 2);
  const std::string sums =
      "\xEF\xBB\xBFper,slot,name,pledged,paid,owed\r\ndoor,2,First door,5,3,2\r\ncaller,,Bo,5,3,2\r\n";
  const std::string ends[] = {"\r", "\n", "\r\n"};
  for (const std::string& end : ends) {
    for (bool lastEnded : {true, false}) {
      if (end == "\r\n" && lastEnded) continue;  // as written
      SCOPED_TRACE(std::string(end == "\r"   ? "CR"
                               : end == "\n" ? "LF"
                                             : "CR LF") +
                   (lastEnded ? "" : ", last unended"));
      std::string ledger = header + end + a + end + b + (lastEnded ? end : "");
      WriteFile(dir_ / "QVLEDGER.CSV", ledger);
      RunResult set = RunQvltool(dir_.path(), {"set", "3", "name=X"});
      EXPECT_EQ(set.exitCode, 0) << set.err;
      EXPECT_EQ(ReadFile(dir_ / "QVLEDGER.CSV"), ledger);
      RunResult listed = RunQvltool(dir_.path(), {"pledges", "--csv"});
      // The ledger was written by hand: QVL.DAT holds none of it.
      EXPECT_EQ(listed.err,
                "qvltool: warning: slot 2 (First door): pledged $0 in QVL.DAT, $5 in the ledger: $5 less in QVL.DAT, "
                "lowered there after the ledger's entries (by `qvltool set` or `build`)\n"
                "qvltool: warning: slot 2 (First door): paid $0 in QVL.DAT, $3 in the ledger: $3 less in QVL.DAT, "
                "lowered there after the ledger's entries (by `qvltool set` or `build`)\n");
      EXPECT_EQ(listed.out, sums);
      RunResult check = RunQvltool(dir_.path(), {"check"});
      EXPECT_EQ(check.out.find("QVLEDGER.CSV"), std::string::npos) << check.out;
      EXPECT_EQ(RunQvltool(dir_.path(), {"pledge", "2", "1", "--from", "Jo"}).exitCode, 0);
      std::string after = ReadFile(dir_ / "QVLEDGER.CSV");
      std::string added = lastEnded ? "" : "\r\n";
      ASSERT_EQ(after.substr(0, ledger.size() + added.size()), ledger + added);
      EXPECT_EQ(after.substr(ledger.size() + added.size() + 20), ",sysop,pledge,,,Jo,,2,First door,1,1,applied\r\n");
      ASSERT_EQ(RunQvltool(dir_.path(), {"init", "--force"}).exitCode, 0);
    }
  }
}

// A line no entry can be (edited by hand, or in a spreadsheet) is named by
// `pledges` and `check`, left out of the sums, and kept by every edit.
TEST_F(PledgesTest, LinesThatAreNoEntryAreNamedLeftOutAndKept) {
  const std::string ledger =
      kHeader + "2026-12-23T10:15:07Z,door,pledge,3,42,Bo,Bo Real,999999,Far,5,5,applied\r\n" +
      "2026-12-23T10:15:07Z,door,pledge,3,42,Bo,Bo Real,2,First door,5,5,applied\r\n" + "Bo owes me $20\r\n" +
      "2026-12-23T10:15:07Z,door,pledge,3,42,Bo,Bo Real,2,First door,0,5,applied\r\n" +
      "2026-12-23T10:15:07Z,door,pledge,3,42,Bo,Bo Real,2,First door,1,5,applied";  // a last line of its own
  WriteFile(dir_ / "QVLEDGER.CSV", ledger);
  RunResult listed = RunQvltool(dir_.path(), {"pledges", "--csv"});
  EXPECT_EQ(listed.exitCode, 0);
  EXPECT_EQ(listed.err,
            "qvltool: warning: QVLEDGER.CSV: line 2 has slot '999999', not a slot from 1 to 50; it is not counted\n"
            "qvltool: warning: QVLEDGER.CSV: line 4 is not an entry of 12 fields; it is not counted\n"
            "qvltool: warning: QVLEDGER.CSV: line 5 has amount '0', not a number of dollars from 1 to 65535; it is "
            "not counted\n"
            "qvltool: warning: slot 2 (First door): pledged $0 in QVL.DAT, $6 in the ledger: $6 less in QVL.DAT, "
            "lowered there after the ledger's entries (by `qvltool set` or `build`)\n");
  EXPECT_EQ(listed.out,
            "\xEF\xBB\xBFper,slot,name,pledged,paid,owed\r\ndoor,2,First door,6,0,6\r\ncaller,,Bo,6,0,6\r\n");
  RunResult check = RunQvltool(dir_.path(), {"check"});
  EXPECT_EQ(check.exitCode, 0);
  EXPECT_NE(check.out.find("warning: QVLEDGER.CSV: line 2 has slot '999999', not a slot from 1 to 50; it is not "
                           "counted, and kept as it is\n"),
            std::string::npos)
      << check.out;
  EXPECT_EQ(RunQvltool(dir_.path(), {"set", "3", "name=X"}).exitCode, 0);
  EXPECT_EQ(ReadFile(dir_ / "QVLEDGER.CSV"), ledger);
}

// The last line without its line end, across an edit: `check` says what the
// edit will do with it, and the edit does that. A line of ours cut short (a
// power cut while it was added) goes; any other last line, typed by hand and
// saved without its line end as Notepad saves, is kept byte for byte, and the
// new entry starts on a line of its own.
TEST_F(PledgesTest, ALastLineWithoutItsLineEndIsCutOnlyWhenItIsOneOfOursCutShort) {
  EXPECT_EQ(RunQvltool(dir_.path(), {"pledge", "2", "10", "--from", "Jo"}).exitCode, 0);
  const std::string ledger = ReadFile(dir_ / "QVLEDGER.CSV");
  const std::string kCutShort =
      "warning: QVLEDGER.CSV: the last line has no line end and is the start of one of ours, cut short when it was "
      "added: it was never counted, and the next edit of the drive removes it\n";
  struct {
    const char* name;
    std::string last;
    std::string said;  // check's line about it ("" for none)
    bool kept;
    std::string pledged;  // Jo's pledged and paid in `pledges --csv` after the edit
  } cases[] = {
      // clang-format off
      {"a payment typed by hand", "2026-12-24T09:00:00Z,sysop,payment,,,Jo,,2,First door,10,10,applied", "", true,
       "caller,,Jo,15,10,5"},
      {"a note typed by hand", "Jo paid 10 in cash",
       "warning: QVLEDGER.CSV: line 3 is not an entry of 12 fields; it is not counted, and kept as it is\n", true,
       "caller,,Jo,15,0,15"},
      {"a payment typed by hand with its state misspelt",
       "2026-12-24T09:00:00Z,sysop,payment,,,Jo,,2,First door,10,10,Applied",
       "warning: QVLEDGER.CSV: line 3 has state 'Applied', none of pending, applied and dropped; it is not counted, "
       "and kept as it is\n",
       true, "caller,,Jo,15,0,15"},
      // The start of an entry, but not as an edit writes one: the name
      // quoted where it needs no quotes, the slot with a leading zero.
      {"a payment typed by hand without its last columns", "2026-12-24T09:00:00Z,sysop,payment,,,\"Jo\",,02,First door,10",
       "warning: QVLEDGER.CSV: line 3 is not an entry of 12 fields; it is not counted, and kept as it is\n", true,
       "caller,,Jo,15,0,15"},
      {"a time as a sysop types it", "2026-12-24 09:00,Jo paid 10",
       "warning: QVLEDGER.CSV: line 3 is not an entry of 12 fields; it is not counted, and kept as it is\n", true,
       "caller,,Jo,15,0,15"},
      {"a door's line cut short", "2026-12-23T10:15:08Z,door,pledge,3,42,Bo,Bo Re", kCutShort, false,
       "caller,,Jo,15,0,15"},
      {"a line cut short in its state", "2026-12-23T10:15:08Z,door,pledge,3,42,Bo,Bo Real,2,First door,5,15,pend",
       kCutShort, false, "caller,,Jo,15,0,15"},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir_ / "QVLEDGER.CSV", ledger + c.last);
    RunResult check = RunQvltool(dir_.path(), {"check"});
    EXPECT_EQ(check.exitCode, 0);
    EXPECT_EQ(check.out, c.said + "quovalen would go through in .\n");
    ASSERT_EQ(RunQvltool(dir_.path(), {"pledge", "2", "5", "--from", "Jo"}).exitCode, 0);
    std::string after = ReadFile(dir_ / "QVLEDGER.CSV");
    std::string before = c.kept ? ledger + c.last + "\r\n" : ledger;
    ASSERT_EQ(after.substr(0, before.size()), before);
    std::vector<std::string> added = Entries(kHeader + after.substr(before.size()));
    EXPECT_EQ(added, std::vector<std::string>{"sysop,pledge,,,Jo,,2,First door,5,15,applied"});
    // A line kept is named as before; one cut is gone.
    EXPECT_EQ(RunQvltool(dir_.path(), {"check"}).out, (c.kept ? c.said : "") + "quovalen would go through in .\n");
    RunResult csv = RunQvltool(dir_.path(), {"pledges", "--csv"});
    EXPECT_NE(csv.out.find("\r\n" + c.pledged + "\r\n"), std::string::npos) << csv.out;
    ASSERT_EQ(RunQvltool(dir_.path(), {"set", "2", "pledged=10"}).exitCode, 0);
  }
}

}  // namespace
