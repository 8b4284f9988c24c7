#include "qvltool/edit_command.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>

#include "data/door_table.h"
#include "data/ledger.h"
#include "drive/drive_files.h"
#include "drive/drive_replace.h"
#include "drive/edit.h"
#include "drive/ledger_file.h"
#include "drive/record_amount.h"
#include "platform/tool_files.h"
#include "qvltool/pledges.h"
#include "text/counted.h"
#include "text/cp437_text.h"
#include "text/decimal.h"
#include "text/text_string.h"

namespace {

// A slot number as given on the command line: 1 to 50, leading zeros taken
// as amounts take them.
bool ParseSlot(const std::string& text, int& slot) {
  uint32_t value = 0;
  if (!ParseDecimal(text, kDoorSlots, value) || value < 1) return false;
  slot = static_cast<int>(value);
  return true;
}

std::string NotASlot(const std::string& text) { return "slot must be a number from 1 to 50, not " + Quoted(text); }

// Why QVL.DAT may not be edited in place, before it is read: the replace would
// keep the mode or the attribute, and quovalen would stop on the file.
Outcome RefuseUnreplaceable(const DriveFiles& files) {
  Status refused = EditRefusal(files, files.doors);
  if (refused.ok()) refused = ReplaceRefusal(files.doors);
  if (!refused.ok()) return Fail(refused);
  if (FactsOf(files.doors).readOnlyMark)
    return Fail(files.doors + " " + kHasReadOnlyMark +
                ", DOS's read-only mark, so quovalen stops on it with error 5: `" + ClearReadOnlyCommand(files.doors) +
                "`, then edit again; nothing was changed");
  return Going();
}

// The door's row of `doors` as written, with what it shows that was not asked
// for (`statusSet`: the status the edit set, or -1); `made` names the edit
// done ("the pledge is recorded"), `status` what failed after the replace,
// `ledger` whether the ledger's entry was written too.
Outcome ShowEdited(const DriveFiles& files, const std::string& doors, int slot, int statusSet, const std::string& made,
                   const Status& status, bool ledger) {
  std::string where = " (" + files.doors + " is replaced" + (ledger ? ", the ledger's entry written" : "") + ")";
  std::cout << ShownRow(doors, slot) << "\n";
  if (!std::cout.flush()) return MadeButThen(made + where, "its row could not be shown");
  for (const std::string& note : ShownNotes(doors, slot, statusSet)) std::cerr << "qvltool: " << note << "\n";
  return status.ok() ? Going() : MadeButThen(made + where, status.message);
}

// Reads QVL.DAT of the drive, lets `change` edit its bytes, writes it back
// whole and shows the door's row; nothing is written when the change refuses.
Outcome EditDoors(const DriveFiles& files, int slot, int statusSet, const std::string& made,
                  const std::function<Status(std::string& doors, const DriveFiles& files)>& change) {
  if (Outcome s = RefuseUnreplaceable(files); s.ended()) return s;
  std::string doors;
  Status status = ReadDoorsForEdit(files, doors);
  if (!status.ok()) return Fail(status);
  status = change(doors, files);
  if (!status.ok()) return Fail(status);
  EditState state = EditState::Unchanged;
  status = FlushLedgerMark(files);
  if (status.ok()) status = ReplaceDriveFiles(files, nullptr, &doors, state);
  if (!status.ok() && state != EditState::Made) return Fail(status);
  return ShowEdited(files, doors, slot, statusSet, made, status, false);
}

// Why the sysop's pledge or payment was not recorded, in the sysop's words.
Status AmountRefused(const AmountRecord& record, int slot, bool paid, unsigned amount) {
  const std::string name = "`qvltool set " + std::to_string(slot) + " name=...`";
  const DoorField& field = paid ? kPaidField : kPledgedField;
  const std::string& doors = record.doors;
  switch (record.end) {
    case AmountEnd::PastTheEnd:
      return Failure("slot " + std::to_string(slot) + " is past the end of QVL.DAT (" +
                     Counted(DoorRecordsIn(doors.size()), "record", "records") + "); " + name + " adds it");
    case AmountEnd::NotListed:
    case AmountEnd::NotTaken:
      return Failure("slot " + std::to_string(slot) + " has no name, so the bulletin leaves it out and the " +
                     (paid ? "payment" : "pledge") + " would show nowhere; name its door first: " + name);
    case AmountEnd::NoRoom: {
      unsigned long sum =
          FieldNumber(reinterpret_cast<const unsigned char*>(doors.data()) + DoorRecordOffset(slot), field) +
          static_cast<unsigned long>(amount);
      return Failure("slot " + std::to_string(slot) + ": " + field.key + " would be $" + std::to_string(sum) +
                     ", more than the $65535 a record holds; nothing was changed");
    }
    case AmountEnd::DriveRefused:
    case AmountEnd::Recorded:
      break;
  }
  return record.status;
}

// The ledger's lines that count for the slot: applied, or pending until the
// next edit decides.
// Counted as they are read: a ledger of any length costs the same memory.
Status LedgerLinesOf(const DriveFiles& files, int slot, int& lines) {
  lines = 0;
  LedgerScan scan;
  scan.visit = [&](const LedgerEntry& e) { lines += e.slot == slot && e.state != LedgerState::Dropped ? 1 : 0; };
  return ScanLedgerFile(files.ledger, scan);
}

}  // namespace

Outcome ReadAmountEdit(const std::string& slot, const std::string& amount, const std::string& dir, bool fromGiven,
                       const std::string& from, AmountEdit& edit) {
  const DoorField& field = edit.paid ? kPaidField : kPledgedField;
  if (!ParseSlot(slot, edit.slot)) return Fail(NotASlot(slot));
  Status parsed = ParseAddedAmount(field, amount, edit.amount);
  if (!parsed.ok()) return Fail(parsed.message);
  if (Outcome s = RefuseNoDirectory(dir, "neither a slot, an amount nor"); s.ended()) return s;
  if (fromGiven && SysopName(from).empty()) return Fail("--from needs a name, not blanks");
  // As long as a board's alias at most, so that its ledger line stays one.
  if (SysopName(from).size() > 255) return Fail("--from takes a name of at most 255 bytes");
  edit.from = SysopName(from);
  return Going();
}

Outcome PledgeOrPay(const DriveAtHand& at, const AmountEdit& edit) {
  if (Outcome s = RefuseUnreplaceable(at.files); s.ended()) return s;
  // With --from, the ledger's entry of the sysop's pledge or payment, in the same step.
  LedgerEntry sysop;
  sysop.time = LedgerTimeNow();
  sysop.source = "sysop";
  sysop.alias = edit.from;
  AmountMaker maker;
  maker.entry = edit.from.empty() ? nullptr : &sysop;
  AmountRecord made =
      RecordAmount(at.files, edit.slot, edit.paid ? LedgerKind::Payment : LedgerKind::Pledge, edit.amount, maker);
  if (!made.recorded()) return Fail(AmountRefused(made, edit.slot, edit.paid, edit.amount));
  return ShowEdited(at.files, made.doors, edit.slot, -1,
                    edit.paid ? "the payment is recorded" : "the pledge is recorded", made.status, !edit.from.empty());
}

Outcome ReadFieldsEdit(const std::vector<std::string>& words, std::string& dir, FieldsEdit& edit) {
  if (!ParseSlot(words.front(), edit.slot)) return Fail(NotASlot(words.front()));
  std::vector<std::string> fields(words.begin() + 1, words.end());
  if (fields.back().find('=') == std::string::npos) {
    dir = fields.back();
    fields.pop_back();
    if (Outcome s = RefuseNoDirectory(dir, "neither KEY=VALUE nor"); s.ended()) return s;
  }
  if (fields.empty()) return Fail("set needs at least one KEY=VALUE");
  for (const std::string& field : fields) {
    FieldChange change;
    Status parsed = ParseFieldChange(field, change);
    if (!parsed.ok()) return Fail(parsed.message);
    if (change.field == &kStatusField) edit.statusSet = static_cast<int>(change.number);
    edit.renames = edit.renames || change.field == &kNameField;
    edit.changes.push_back(change);
  }
  return Going();
}

Outcome SetDoorFields(const DriveAtHand& at, const FieldsEdit& edit) {
  auto change = [&](std::string& doors, const DriveFiles& files) {
    if (!edit.force && edit.renames) {
      int lines = 0;
      Status counted = LedgerLinesOf(files, edit.slot, lines);
      if (!counted.ok())
        return Failure(counted.message + "; nothing was changed: --force sets the name without looking at the ledger",
                       counted.hostError);
      Status taken = AmountsTakenByRename(doors, edit.slot, edit.changes, lines);
      if (!taken.ok()) return taken;
    }
    SetFields(doors, edit.slot, edit.changes);
    return Done();
  };
  return EditDoors(at.files, edit.slot, edit.statusSet, "the change is saved", change);
}

namespace {

Run DefineAmount(CLI::App& c, DriveArguments& drive, bool paid) {
  struct AmountOptions {
    std::string slot, amount, from;
    AmountEdit edit;
  };
  auto o = std::make_shared<AmountOptions>();
  o->edit.paid = paid;
  c.add_option("SLOT", o->slot, "the door's slot, 1 to 50")->required();
  c.add_option("AMOUNT", o->amount, "whole dollars, 1 to 65535")->required();
  DirArgument(c, drive.dir);
  WaitOption(c, drive.waitSeconds);
  CLI::Option* from =
      c.add_option("--from", o->from, "who pledged or paid: the entry goes into the ledger too")->type_name("NAME");
  return {[&drive, o, from](DriveAtHand&) {
            return ReadAmountEdit(o->slot, o->amount, drive.dir, from->count() > 0, o->from, o->edit);
          },
          {},
          [o](DriveAtHand& at) { return PledgeOrPay(at, o->edit); }};
}

}  // namespace

Run DefinePledge(CLI::App& c, DriveArguments& drive) { return DefineAmount(c, drive, false); }

Run DefinePay(CLI::App& c, DriveArguments& drive) { return DefineAmount(c, drive, true); }

Run DefineSet(CLI::App& c, DriveArguments& drive) {
  auto words = std::make_shared<std::vector<std::string>>();
  auto edit = std::make_shared<FieldsEdit>();
  WaitOption(c, drive.waitSeconds);
  c.add_flag("--force", edit->force, "rename or blank a door that has pledges, payments or ledger lines");
  c.add_option("SLOT KEY=VALUE... [DIR]", *words, "the slot, then its fields, then the drive's directory")
      ->required()
      ->expected(2, -1)
      ->type_name("");
  return {[&drive, words, edit](DriveAtHand&) { return ReadFieldsEdit(*words, drive.dir, *edit); },
          {},
          [edit](DriveAtHand& at) { return SetDoorFields(at, *edit); }};
}
