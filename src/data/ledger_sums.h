// The sums a sysop collects by, over the ledger's entries as they are read.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "data/ledger_line.h"

// Per door and per caller, what is pledged, paid
// and still owed, over the applied entries.
struct LedgerSum {
  std::string key;   // the slot's number, or the caller's alias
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
// The user record number of `entry` when it is a door's entry that carries
// `alias` (the case of ASCII letters not counted); empty otherwise. The first
// such entry of a ledger names the caller `alias` stands for.
std::string RecordCarrying(const LedgerEntry& entry, const std::string& alias);

// One caller's entries, picked as the ledger is read an entry at a time: the
// entries CallerOf gives to the caller, with the alias of this call theirs,
// and nothing kept of the other callers. Only the claims of the aliases that
// can name this caller are remembered, so the memory is the caller's own
// however many callers the ledger holds. A caller with a user record number
// may have carried other aliases before: a first read (LearnCallerAliases,
// where NeedsAliasRead) finds them, the second (PickCallersEntry) keeps the
// entries.
struct CallerPick {
  std::string me;                 // the caller, as CallerOf names them
  std::string record;             // their user record number; empty for none
  std::set<std::string> aliases;  // in lower case: those that can be theirs
  CallerIndex index;              // the first claim of each of those aliases
  std::vector<LedgerEntry> mine;
};
// `own` is the entry this call would write for the caller.
CallerPick StartCallerPick(const LedgerEntry& own);
bool NeedsAliasRead(const CallerPick& pick);
void LearnCallerAliases(CallerPick& pick, const LedgerEntry& entry);
void PickCallersEntry(CallerPick& pick, const LedgerEntry& entry);
