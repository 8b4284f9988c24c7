#include "qvltool/edit_command.h"

#include <algorithm>
#include <functional>
#include <iostream>

#include "data/door_table.h"
#include "data/ledger.h"
#include "drive/drive_files.h"
#include "drive/ledger_file.h"
#include "platform/tool_files.h"
#include "qvltool/pledges.h"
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

// The ledger's entry of a sysop's pledge or payment: what it added to the slot.
LedgerEntry SysopEntry(const std::string& before, const std::string& after, int slot, bool paid,
                       const std::string& from) {
  const DoorField& field = paid ? kPaidField : kPledgedField;
  auto record = [slot](const std::string& doors) {
    return reinterpret_cast<const unsigned char*>(doors.data()) + static_cast<size_t>(slot - 1) * kDoorRecordSize;
  };
  LedgerEntry entry;
  entry.time = LedgerTimeNow();
  entry.source = "sysop";
  entry.kind = paid ? LedgerKind::Payment : LedgerKind::Pledge;
  entry.alias = SysopName(from);
  entry.slot = slot;
  Text name = TrimRight(FieldText(record(after), kNameField), kBlank);
  entry.door = LedgerText(StringOf(name));
  entry.totalAfter = FieldNumber(record(after), field);
  entry.amount = entry.totalAfter - FieldNumber(record(before), field);
  return entry;
}

// Reads QVL.DAT of the drive, lets `change` edit its bytes, writes it back
// whole and shows the door's row with what it shows that was not asked for
// (`statusSet`: the status the edit set, or -1); nothing is written when the
// change refuses. With `from`, the change is a pledge or payment (`paid`)
// that the ledger records too, in the same step. `made` names the edit done
// ("the pledge is recorded").
Outcome EditDoors(const DriveFiles& files, int slot, int statusSet, const std::string& made,
                  const std::function<Status(std::string& doors, const DriveFiles& files)>& change,
                  const std::string& from = "", bool paid = false) {
  // The replace would keep the mode or the attribute, and quovalen would stop on the file.
  Status refused = EditRefusal(files, files.doors);
  if (refused.ok()) refused = ReplaceRefusal(files.doors);
  if (!refused.ok()) return Fail(refused);
  if (FactsOf(files.doors).readOnlyMark)
    return Fail(files.doors + " " + kHasReadOnlyMark + ", DOS's read-only mark, so quovalen stops on it with error 5: `" +
                ClearReadOnlyCommand(files.doors) + "`, then edit again; nothing was changed");
  std::string doors;
  Status status = ReadDoorsForEdit(files, doors);
  if (!status.ok()) return Fail(status);
  std::string before = doors;
  status = change(doors, files);
  if (!status.ok()) return Fail(status);
  EditState state = EditState::Unchanged;
  if (from.empty()) {
    status = ReplaceDriveFiles(files, nullptr, &doors, state);
  } else {
    status = RecordInLedger(files, SysopEntry(before, doors, slot, paid, from), doors, state);
  }
  if (!status.ok() && state != EditState::Made) return Fail(status);
  std::string where = " (" + files.doors + " is replaced" + (from.empty() ? "" : ", the ledger's entry written") + ")";
  std::cout << ShownRow(doors, slot) << "\n";
  if (!std::cout.flush()) return MadeButThen(made + where, "its row could not be shown");
  for (const std::string& note : ShownNotes(doors, slot, statusSet)) std::cerr << "qvltool: " << note << "\n";
  return status.ok() ? Going() : MadeButThen(made + where, status.message);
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
  edit.from = from;
  return Going();
}

Outcome RecordAmount(const DriveAtHand& at, const AmountEdit& edit) {
  const DoorField& field = edit.paid ? kPaidField : kPledgedField;
  return EditDoors(
      at.files, edit.slot, -1, edit.paid ? "the payment is recorded" : "the pledge is recorded",
      [&](std::string& doors, const DriveFiles&) { return AddAmount(doors, edit.slot, field, edit.amount); },
      edit.from, edit.paid);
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
