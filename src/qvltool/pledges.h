// What the ledger says a sysop has to collect: per door and per caller, what
// is pledged, paid and still owed, as a table for the terminal or as CSV.
#pragma once

#include <string>
#include <vector>

#include "data/ledger.h"
#include "qvltool/set_up.h"
#include "qvltool/subcommand.h"

// From the sums per door (DoorSums) and per caller (CallerSums).
std::string PledgesTable(const std::vector<LedgerSum>& doors, const std::vector<LedgerSum>& callers);
std::string PledgesCsv(const std::vector<LedgerSum>& doors, const std::vector<LedgerSum>& callers);

// Where QVL.DAT's pledged or paid amount of a door is not the ledger's sum,
// one line each: by how much, and why it can be so. From the sums per door
// (DoorSums).
std::vector<std::string> DoorsAgainstLedger(const std::string& doors, const std::vector<LedgerSum>& doorSums);

// A sysop's own entry of a pledge or payment on the command line, from NAME:
// its control characters as blanks. Empty when the name is blank.
std::string SysopName(const std::string& name);

// `qvltool pledges`: the ledger of the drive the set-up (SharedRead) has
// ready, summed per door and per caller (`csv` for a spreadsheet), with where
// QVL.DAT differs from it.
Outcome Pledges(const DriveAtHand& at, bool csv);

// The command's options: DIR, --csv.
Run DefinePledges(CLI::App& command, DriveArguments& drive);
