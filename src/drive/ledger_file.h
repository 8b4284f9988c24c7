// The ledger on disk, read in bounded pieces however long it grows: the whole
// of it an entry at a time (for sums and checks), or only its end, where an
// edit that was stopped left its line (for settling it).
#pragma once

#include <cstdint>
#include <string>

#include "data/ledger_line.h"
#include "data/ledger_scan.h"
#include "platform/status.h"

// Scans the ledger at `path` from its start in pieces of a fixed size, each
// entry to `scan.visit`, and ends the scan (EndLedger). A missing ledger has
// no entries. A failure says why (the ledger is not a plain file of its own,
// say).
Status ScanLedgerFile(const std::string& path, LedgerScan& scan);

// The end of the ledger. Only the last line can be an edit's unfinished one:
// edits run one at a time, and each settles the line before it adds its own.
struct LedgerEnd {
  bool hasLast = false;   // the last line is an entry:
  LedgerEntry last;       // that entry, its stateOffset in the file
  bool cutShort = false;  // the last line is one of ours cut short (IsCutShortEntry):
  uint64_t keep = 0;      // the length of the ledger without it
  // The last line is an entry whose mark a power cut stopped inside its
  // write, its state the mark's bytes up to a point and `pending`'s after, or
  // the other way round: `last` is that entry, read as pending, for the
  // settlement to mark again.
  bool tornMark = false;
  uint64_t lastStart = 0;  // with `last`: where its line begins in the file
};
// Reads at most the last kLedgerEndRead bytes. A missing ledger has no end.
constexpr size_t kLedgerEndRead = 65536;
Status ReadLedgerEnd(const std::string& path, LedgerEnd& end);
// The same of the ledger's first `upTo` bytes only, which it holds: the end
// before a line (`lastStart`).
Status ReadLedgerEndBefore(const std::string& path, uint64_t upTo, LedgerEnd& end);

// Decides from the lines' bytes alone (for tests and the fuzz harness), as
// ReadLedgerEnd does: `window` holds the ledger's last bytes, from `start`.
void FindLedgerEnd(const std::string& window, uint64_t start, LedgerEnd& end);
