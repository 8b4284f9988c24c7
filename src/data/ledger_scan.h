// The ledger read as its bytes come, in pieces of any size, however long it
// grows: its entries one at a time, the lines that are no entry named.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "data/ledger_line.h"

// How many lines that are no entry are named one by one; the rest are counted.
constexpr size_t kNamedLedgerProblems = 20;

// Each entry goes to `visit` as its line ends, and the lines that are no
// entry are named in `problems` (the first kNamedLedgerProblems; then one
// line counting the rest), each as "line 4 has ...". The first line is the
// header. A last line without its line end that is one of ours cut short
// (IsCutShortEntry) is no problem but `cutShort`, for kCutShortLine to say.
// `tailStart` becomes where the last line without a line end begins (the
// file's size when every line has one).
struct LedgerScan {
  std::function<void(const LedgerEntry&)> visit;
  std::vector<std::string> problems;
  bool cutShort = false;
  unsigned long long unnamed = 0;  // problems past those named
  unsigned long long fed = 0;      // bytes so far
  unsigned long long lineStart = 0;
  unsigned long long lines = 0;  // lines ended so far
  unsigned long long tailStart = 0;
  std::string line;  // the line so far (empty once it is too long)
  bool tooLong = false;
  bool afterCr = false;  // the last byte was a CR that ended a line
};
void FeedLedger(LedgerScan& scan, const char* bytes, size_t size);
// The end of the file: its last line, when it has no line end.
void EndLedger(LedgerScan& scan);

// The entries of a whole ledger file held in memory (for tests and the fuzz
// harness; the programs scan the file), kCutShortLine last among the
// problems for a line of ours cut short. `complete` becomes the length of the
// file up to the end of its last line end.
std::vector<LedgerEntry> DecodeLedger(const std::string& bytes, std::vector<std::string>& problems, size_t& complete);
