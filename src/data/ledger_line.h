// The pledge ledger's lines, QVLEDGER.CSV in the drive's directory: one line
// per pledge or payment, as a spreadsheet opens it (UTF-8 with a byte-order
// mark, a header line, CR LF, RFC 4180 quoting). Bytes only: the files are
// read and written by the host layer.
//
// Each line ends in its state, a field of exactly seven letters, so that an
// entry is marked applied or dropped by overwriting those bytes in place:
// `pending` is written (and flushed) before QVL.DAT is replaced, `applied`
// after (left for the host to write back). An entry still pending when the drive's lock is next taken is decided
// by QVL.DAT itself: the slot's amount is its total_after, or it is not.
#pragma once

#include <cstddef>
#include <string>

#include "data/door_table.h"

#include "platform/status.h"

inline constexpr char kLedgerName[] = "QVLEDGER.CSV";

// The byte-order mark and the header line that begin a new ledger.
extern const char kLedgerStart[];

enum class LedgerState { Pending, Applied, Dropped };
constexpr size_t kLedgerStateWidth = 7;
const char* LedgerStateWord(LedgerState state);

enum class LedgerKind { Pledge, Payment };

// The amount field of QVL.DAT that an entry of `kind` adds to.
inline const DoorField& AmountFieldOf(LedgerKind kind) {
  return kind == LedgerKind::Payment ? kPaidField : kPledgedField;
}

// One line. Texts are UTF-8. `node` and `user` are empty for the sysop's own
// entries; `source` says who entered it ("door" or "sysop").
struct LedgerEntry {
  std::string time;  // UTC, 2026-12-23T10:15:07Z
  std::string source;
  LedgerKind kind = LedgerKind::Pledge;
  std::string node, user, alias, realName;
  int slot = 0;
  std::string door;
  unsigned amount = 0;
  unsigned totalAfter = 0;  // the slot's pledged (or paid) amount once this entry is counted
  LedgerState state = LedgerState::Pending;
  size_t stateOffset = 0;  // decoded: where the state's seven bytes are in the file
};

// The entry as one line, CR LF included. Every text is stored so that a
// spreadsheet shows it and never runs it as a formula.
std::string EncodeLedgerLine(const LedgerEntry& entry);

// Where in a line EncodeLedgerLine made its state begins.
size_t StateOffsetInLine(const std::string& line);

// Lines end in CR LF as written, but a spreadsheet's save may end them in LF
// or CR alone, and may leave the last line without its end: each of those is
// a line, read like any other.
//
// One line (without its line end) as an entry; a failure says which rule it
// breaks ("has slot '0', not a slot from 1 to 50"). Every field is held to
// its rule: the time as 2026-12-23T10:15:07Z, the source door or sysop, the
// kind pledge or payment, the slot 1 to 50, the amount 1 to 65535 and
// total_after from the amount to 65535, the state one of the three words.
// `stateOffset` is where the state begins in the line.
Status DecodeLedgerLine(const std::string& line, LedgerEntry& entry);

// Whether a last line without its line end is provably a line of ours that a
// power cut or a full disk stopped while it was added: byte for byte the
// start of a line EncodeLedgerLine makes of an entry as edits add it (the
// state `pending`), stopping before its state ends. Each whole field is the
// bytes the encoder makes of its text (its quoting, its apostrophe, numbers
// without leading zeros, in their ranges), the last field the start of such
// bytes. A new ledger's first write begins with the header: a file that is
// all a part of kLedgerStart (and `atStart`) is one too. Only such a line is
// ever cut; any other, a line typed by hand among them, is kept, and the next
// entry starts on a line of its own.
bool IsCutShortEntry(const std::string& tail, bool atStart);

// What the next edit does with such a line, in the words `check` and the
// edits give.
extern const char kCutShortLine[];

// The longest line that is read as an entry; a longer one is named and its
// bytes are not kept, so that a ledger of any size is read in bounded memory.
constexpr size_t kLongestLedgerLine = 16384;

// Code-page-437 bytes (an alias, a door name) as UTF-8 with every control
// byte a blank, as they are shown.
std::string LedgerText(const std::string& cp437);
