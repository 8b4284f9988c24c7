// The pledge ledger, QVLEDGER.CSV in the drive's directory: one line per
// pledge or payment, as a spreadsheet opens it (UTF-8 with a byte-order mark,
// a header line, CR LF, RFC 4180 quoting). Bytes only: the files are read and
// written by the host layer.
//
// Each line ends in its state, a field of exactly seven letters, so that an
// entry is marked applied or dropped by overwriting those bytes in place:
// `pending` is written (and flushed) before QVL.DAT is replaced, `applied`
// after. An entry still pending when the drive's lock is next taken is decided
// by QVL.DAT itself: the slot's amount is its total_after, or it is not.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "data/door_table.h"

inline constexpr char kLedgerName[] = "QVLEDGER.CSV";

// The byte-order mark and the header line that begin a new ledger.
extern const char kLedgerStart[];

enum class LedgerState { Pending, Applied, Dropped };
constexpr size_t kLedgerStateWidth = 7;
const char* LedgerStateWord(LedgerState state);

enum class LedgerKind { Pledge, Payment };

// The amount field of QVL.DAT that an entry of `kind` adds to.
inline const DoorField& AmountFieldOf(LedgerKind kind) { return kind == LedgerKind::Payment ? kPaidField : kPledgedField; }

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
// One line (without its line end) as an entry; false, with `why` saying
// which rule it breaks, when it is not one. Every field is held to its rule:
// the time as 2026-12-23T10:15:07Z, the source door or sysop, the kind
// pledge or payment, the slot 1 to 50, the amount 1 to 65535 and total_after
// from the amount to 65535, the state one of the three words. `stateOffset`
// is where the state begins in the line.
bool DecodeLedgerLine(const std::string& line, LedgerEntry& entry, std::string& why);

// Whether a last line without its line end is the start of a pending line of
// ours, cut short by a power cut while it was added: the line as
// EncodeLedgerLine makes it, up to a byte before its line end, its time,
// source, kind and numbers as they begin, its state (if reached) a part of
// `pending`, and not a whole entry. A new ledger's first write begins with
// the header: a file that is all a part of kLedgerStart (and `atStart`) is
// one too. Only such a line is ever cut; anything else is kept.
bool IsCutShortEntry(const std::string& tail, bool atStart);

// The longest line that is read as an entry; a longer one is named and its
// bytes are not kept, so that a ledger of any size is read in bounded memory.
constexpr size_t kLongestLedgerLine = 16384;
// How many lines that are no entry are named one by one; the rest are counted.
constexpr size_t kNamedLedgerProblems = 20;

// The ledger read as its bytes come, in pieces of any size: each entry goes
// to `visit` as its line ends, and the lines that are no entry are named in
// `problems` (the first kNamedLedgerProblems; then one line counting the
// rest). The first line is the header. `tailStart` becomes where the last
// line without a line end begins (the file's size when every line has one).
struct LedgerScan {
  std::function<void(const LedgerEntry&)> visit;
  std::vector<std::string> problems;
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
// harness; the programs scan the file). `complete` becomes the length of the
// file up to the end of its last line end.
std::vector<LedgerEntry> DecodeLedger(const std::string& bytes, std::vector<std::string>& problems,
                                      size_t& complete);

// One CSV field: quoted where it must be, and a text a spreadsheet would take
// for a formula (=, +, -, @, tab or CR first) or that starts with an
// apostrophe gets an apostrophe before it. A text holding a semicolon is
// quoted too: a spreadsheet that splits at semicolons would otherwise make
// `a;=1+1` two cells, the second a formula.
std::string EncodeCsvField(const std::string& text);
// The fields of one CSV line (without its line end), each decoded back to the
// text given to EncodeCsvField. False when a quote is left open.
bool DecodeCsvLine(const std::string& line, std::vector<std::string>& fields);

// Code-page-437 bytes (an alias, a door name) as UTF-8 with every control
// byte a blank, as they are shown.
std::string LedgerText(const std::string& cp437);

// The sums a sysop collects by: per door and per caller, what is pledged, paid
// and still owed, over the applied entries.
struct LedgerSum {
  std::string key;  // the slot's number, or the caller's alias
  std::string name;  // the door's name (the latest entry's); empty for a caller
  int slot = 0;      // per door: the slot, 1 to 50
  unsigned long long pledged = 0, paid = 0;
  unsigned long long Owed() const { return paid >= pledged ? 0 : pledged - paid; }
};
// Who is who among the callers, learnt an entry at a time as the ledger is
// read: the alias each user record number's door entries carry.
struct CallerIndex {
  std::map<std::string, std::string> byAlias;  // an alias in lower case: its caller
};
// The sums so far, an entry at a time, so that a ledger of any length is
// summed as it is read: at most one sum per slot and one per caller.
struct LedgerSums {
  std::map<std::string, LedgerSum> doors, callers;
  std::vector<std::string> callerOrder;  // callers as first seen
  CallerIndex index;
};
void AddToSums(LedgerSums& sums, const LedgerEntry& entry);
// Per door by slot; per caller in the order first seen.
std::vector<LedgerSum> DoorSums(const LedgerSums& sums);
std::vector<LedgerSum> CallerSums(const LedgerSums& sums);
std::vector<LedgerSum> SumsPerDoor(const std::vector<LedgerEntry>& entries);
// Callers as CallerOf tells them apart, each shown by the alias of its
// first entry.
std::vector<LedgerSum> SumsPerCaller(const std::vector<LedgerEntry>& entries);

// Whose `entry` is, the entries before it given to `index` in the ledger's
// order. A caller is the board's user record number where the entry has one
// (a door's entry: "#42"), whatever alias the drop file gave (a board may
// write a short chat handle in one drop file and the whole alias in
// another). An entry without one (the sysop's own, entered by name) is the
// caller whose earlier door entries carry that alias, or else the alias
// itself ("=jo"); the case of ASCII letters is not counted in names.
std::string CallerOf(CallerIndex& index, const LedgerEntry& entry);
