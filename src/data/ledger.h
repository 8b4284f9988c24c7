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
#include <map>
#include <string>
#include <vector>

inline constexpr char kLedgerName[] = "QVLEDGER.CSV";

// The byte-order mark and the header line that begin a new ledger.
extern const char kLedgerStart[];

enum class LedgerState { Pending, Applied, Dropped };
constexpr size_t kLedgerStateWidth = 7;
const char* LedgerStateWord(LedgerState state);

enum class LedgerKind { Pledge, Payment };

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

// The entries of a whole ledger file. A line that is not an entry (hand-edited,
// or cut short by a power cut) is skipped and described in `problems`.
// `complete` becomes the length of the file up to its last whole line.
std::vector<LedgerEntry> DecodeLedger(const std::string& bytes, std::vector<std::string>& problems,
                                      size_t& complete);

// One CSV field: quoted where it must be, and a text a spreadsheet would take
// for a formula (=, +, -, @, tab or CR first) or that starts with an
// apostrophe gets an apostrophe before it.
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
  unsigned long pledged = 0, paid = 0;
  unsigned long Owed() const { return paid >= pledged ? 0 : pledged - paid; }
};
std::vector<LedgerSum> SumsPerDoor(const std::vector<LedgerEntry>& entries);
// Callers as CallerOf tells them apart, each shown by the alias of its
// first entry.
std::vector<LedgerSum> SumsPerCaller(const std::vector<LedgerEntry>& entries);

// Who is who among the callers, learnt an entry at a time as the ledger is
// read: the alias each user record number's door entries carry.
struct CallerIndex {
  std::map<std::string, std::string> byAlias;  // an alias in lower case: its caller
};
// Whose `entry` is, the entries before it given to `index` in the ledger's
// order. A caller is the board's user record number where the entry has one
// (a door's entry: "#42"), whatever alias the drop file gave (a board may
// write a short chat handle in one drop file and the whole alias in
// another). An entry without one (the sysop's own, entered by name) is the
// caller whose earlier door entries carry that alias, or else the alias
// itself ("=jo"); the case of ASCII letters is not counted in names.
std::string CallerOf(CallerIndex& index, const LedgerEntry& entry);
