// The ledger read in pieces: every line end a spreadsheet writes, bounded
// memory, the lines that are no entry named.
#include <gtest/gtest.h>

#include "data/ledger_scan.h"

namespace {

// A spreadsheet's save: CR or LF alone between lines, no end on the last.
TEST(Ledger, EveryLineEndIsALineAndALastLineWithoutOneIsRead) {
  const std::string a = "2026-12-23T10:15:07Z,door,pledge,3,42,a,b,2,D,25,26,applied";
  const std::string b = "2026-12-23T10:15:08Z,sysop,payment,,,c,,3,E,5,5,dropped";
  const std::string header = std::string(kLedgerStart).substr(0, std::string(kLedgerStart).size() - 2);
  for (const std::string end : {"\r\n", "\r", "\n"}) {
    SCOPED_TRACE(end == "\r" ? "CR" : end == "\n" ? "LF" : "CR LF");
    for (bool lastEnded : {true, false}) {
      std::string file = header + end + a + end + end + b + (lastEnded ? end : "");
      std::vector<std::string> problems;
      size_t complete = 0;
      std::vector<LedgerEntry> entries = DecodeLedger(file, problems, complete);
      EXPECT_TRUE(problems.empty()) << problems[0];
      ASSERT_EQ(entries.size(), 2u);
      EXPECT_EQ(entries[0].amount, 25u);
      EXPECT_EQ(entries[1].kind, LedgerKind::Payment);
      EXPECT_EQ(file.substr(entries[0].stateOffset, 7), "applied");
      EXPECT_EQ(file.substr(entries[1].stateOffset, 7), "dropped");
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
                                                     "the last line has no line end and is the start of one "
                                                     "of ours, cut short when it was added: it was never "
                                                     "counted, and the next edit of the drive removes it"}));
  for (size_t piece = 1; piece <= 7; ++piece) {
    SCOPED_TRACE(piece);
    LedgerScan scan;
    std::vector<size_t> offsets;
    scan.visit = [&offsets](const LedgerEntry& e) { offsets.push_back(e.stateOffset); };
    for (size_t at = 0; at < file.size(); at += piece)
      FeedLedger(scan, file.data() + at, std::min(piece, file.size() - at));
    EndLedger(scan);
    EXPECT_TRUE(scan.cutShort);
    scan.problems.push_back(kCutShortLine);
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
  EXPECT_LE(scan.line.capacity(), kLongestLedgerLine);
  EndLedger(scan);
  ASSERT_EQ(scan.problems.size(), kNamedLedgerProblems + 1);
  EXPECT_EQ(scan.problems[0], "line 2 is not an entry of 12 fields");
  EXPECT_EQ(scan.problems.back(), "and 981 more lines that are no entry");
}

}  // namespace
