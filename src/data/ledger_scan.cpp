/*
 * Cuts a ledger that arrives in blocks into lines, decodes each line after the header and hands
 * the entries to the visitor. The position, the unfinished line and a pending CR live in the
 * LedgerScan, so a block may end anywhere, even between CR and LF. Blocks must come in file order,
 * with EndLedger after the last, since only it judges a line without a line end.
 */
#include "data/ledger_scan.h"

#include <algorithm>
#include <cstring>

namespace {

void Note(LedgerScan& scan, const std::string& problem) {
  if (scan.problems.size() < kNamedLedgerProblems)
    scan.problems.push_back(problem);
  else
    ++scan.unnamed;
}

void EndLine(LedgerScan& scan, bool ended) {
  unsigned long long number = ++scan.lines;
  std::string where = "line " + std::to_string(number);
  if (number == 1) {  // the header
    if (!ended && !scan.tooLong && IsCutShortEntry(scan.line, true)) scan.cutShort = true;
  } else if (scan.tooLong) {
    Note(scan, where + " is longer than any entry (more than " + std::to_string(kLongestLedgerLine) + " bytes)");
  } else if (!scan.line.empty()) {
    LedgerEntry entry;
    // Decoded before the cut-short test, so a last line that lacks only its line end still counts
    // as an entry.
    Status decoded = DecodeLedgerLine(scan.line, entry);
    if (decoded.ok()) {
      // From an offset in the line to one in the file: a state 80 bytes into a line that starts at
      // 100 is at 180.
      entry.stateOffset += static_cast<size_t>(scan.lineStart);
      if (scan.visit) scan.visit(entry);
    } else if (!ended && IsCutShortEntry(scan.line, false)) {
      scan.cutShort = true;
    } else {
      Note(scan, where + " " + decoded.message);
    }
  }
  scan.line.clear();
  scan.tooLong = false;
}

}  // namespace

void FeedLedger(LedgerScan& scan, const char* bytes, size_t size) {
  size_t i = 0;
  while (i < size) {
    char c = bytes[i];
    if (c == '\n' && scan.afterCr) {  // the LF of a CR LF
      scan.afterCr = false;
      // The CR already ended the line, so only its start moves: in "a\r\nb" from 2 to 3, with no
      // empty line counted.
      scan.lineStart = scan.fed + ++i;
      continue;
    }
    scan.afterCr = false;
    if (c == '\r' || c == '\n') {
      EndLine(scan, true);
      scan.afterCr = c == '\r';
      scan.lineStart = scan.fed + ++i;
      continue;
    }
    // The line's end, looked for a block at a time: a line of a gigabyte
    // costs a fast scan, and a line of a few bytes no more than its block.
    size_t end = i;
    while (end < size) {
      size_t block = std::min<size_t>(256, size - end);
      const char* from = bytes + end;
      const char* cr = static_cast<const char*>(std::memchr(from, '\r', block));
      // Sought only before the CR, so an LF found here is the earlier of the two.
      const char* lf = static_cast<const char*>(std::memchr(from, '\n', cr != nullptr ? cr - from : block));
      if (lf != nullptr || cr != nullptr) {
        end = static_cast<size_t>((lf != nullptr ? lf : cr) - bytes);
        break;
      }
      end += block;
    }
    if (!scan.tooLong) {
      if (scan.line.size() + (end - i) > kLongestLedgerLine) {
        scan.tooLong = true;
        // The swap gives up the buffer, where clear() could keep its capacity.
        std::string().swap(scan.line);
      } else {
        scan.line.append(bytes + i, end - i);
      }
    }
    i = end;
  }
  scan.fed += size;
}

void EndLedger(LedgerScan& scan) {
  scan.tailStart = scan.fed;
  // A line too long has an empty buffer, so the flag must be asked as well.
  if (!scan.line.empty() || scan.tooLong) {
    scan.tailStart = scan.lineStart;
    EndLine(scan, false);
  }
  if (scan.unnamed > 0) {
    // Pushed directly, past Note's limit: 23 bad lines give 20 named and "and 3 more lines".
    scan.problems.push_back("and " + std::to_string(scan.unnamed) + " more line" + (scan.unnamed == 1 ? "" : "s") +
                            " that are no entry");
    scan.unnamed = 0;
  }
}

std::vector<LedgerEntry> DecodeLedger(const std::string& bytes, std::vector<std::string>& problems, size_t& complete) {
  std::vector<LedgerEntry> entries;
  LedgerScan scan;
  scan.visit = [&entries](const LedgerEntry& e) { entries.push_back(e); };
  FeedLedger(scan, bytes.data(), bytes.size());
  EndLedger(scan);
  problems.insert(problems.end(), scan.problems.begin(), scan.problems.end());
  if (scan.cutShort) problems.emplace_back(kCutShortLine);
  complete = static_cast<size_t>(scan.tailStart);
  return entries;
}
