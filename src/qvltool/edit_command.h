// `qvltool pledge`, `pay` and `set` on the drive the set-up (EditLock) has
// ready, one slot of QVL.DAT: a pledge or payment recorded as every program
// records one (drive/record_amount.h), with the ledger's entry where it names
// who made it, said in the sysop's words; the fields of edit.h set.
#pragma once

#include <string>
#include <vector>

#include "qvltool/command.h"
#include "qvltool/edit.h"
#include "qvltool/set_up.h"
#include "qvltool/subcommand.h"

// A pledge or a payment (`paid`) to add to a door.
struct AmountEdit {
  bool paid = false;
  int slot = 0;
  unsigned amount = 0;
  std::string from;  // who pledged or paid, as the ledger names them (SysopName); empty for none
};
// Reads SLOT and AMOUNT, checks the drive's directory `dir`, and --from
// (`fromGiven` when the option was given at all), in that order.
Outcome ReadAmountEdit(const std::string& slot, const std::string& amount, const std::string& dir, bool fromGiven,
                       const std::string& from, AmountEdit& edit);
Outcome PledgeOrPay(const DriveAtHand& at, const AmountEdit& edit);

// Fields to set on a door.
struct FieldsEdit {
  int slot = 0;
  std::vector<FieldChange> changes;
  int statusSet = -1;    // the status set, or -1
  bool renames = false;  // a name is set
  bool force = false;    // set the name without looking at what the door has gathered
};
// Reads SLOT KEY=VALUE... [DIR]: a last word that is no KEY=VALUE is the
// drive's directory, checked and put into `dir`.
Outcome ReadFieldsEdit(const std::vector<std::string>& words, std::string& dir, FieldsEdit& edit);
Outcome SetDoorFields(const DriveAtHand& at, const FieldsEdit& edit);

// The commands' options: SLOT AMOUNT [DIR], --wait and --from for pledge
// and pay; --wait, --force and SLOT KEY=VALUE... [DIR] for set.
Run DefinePledge(CLI::App& command, DriveArguments& drive);
Run DefinePay(CLI::App& command, DriveArguments& drive);
Run DefineSet(CLI::App& command, DriveArguments& drive);
