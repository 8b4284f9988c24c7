// Everyday changes to one slot of QVL.DAT, made on the file's bytes so that
// nothing else of the record changes: the amount of a pledge or a payment
// read (drive/record_amount.h adds it), fields set; and the row as the
// bulletin will show it. The arguments are checked before the file is read.
#pragma once

#include <string>
#include <vector>

#include "data/door_table.h"
#include "platform/status.h"

// An amount to add: whole dollars, 1 to 65535 (a pledge or a payment of $0
// is a slip).
Status ParseAddedAmount(const DoorField& field, const std::string& text, unsigned& amount);

// One field to set, from "KEY=VALUE": name, status (a status name), cost,
// pledged or paid.
struct FieldChange {
  const DoorField* field = nullptr;
  std::string name;     // the name in code page 437
  unsigned number = 0;  // a status or an amount
};
Status ParseFieldChange(const std::string& keyValue, FieldChange& change);

// Sets the fields of `slot`; a slot past the end extends the file with blank
// records up to it.
void SetFields(std::string& doors, int slot, const std::vector<FieldChange>& changes);

// Why a `set` of `changes` would take what the door of `slot` has gathered:
// renamed or blanked while it has a pledged or paid amount or `ledgerLines`
// lines in the ledger, they would count for another door or show nowhere.
// A failure whose message says so and how to go on, or done when nothing is
// taken.
Status AmountsTakenByRename(const std::string& doors, int slot, const std::vector<FieldChange>& changes,
                            int ledgerLines);

// The slot's row as the bulletin will show it (its status derived as quovalen
// derives it), in UTF-8, or a line that says why the bulletin leaves it out.
std::string ShownRow(const std::string& doors, int slot);

// What the row shows that the edit did not ask for, each line with its why:
// a status set (`statusSet`, -1 for none) that the amounts overrule, slot 1's
// own rule, a registered door's cost shown as paid. "warning: ..." or
// "note: ...".
std::vector<std::string> ShownNotes(const std::string& doors, int slot, int statusSet);
