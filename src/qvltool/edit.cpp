/*
 * Checks the words of an edit, applies them to the bytes of QVL.DAT held in a string, and words
 * what the bulletin will then show. No file is read or written here: callers pass the bytes in and
 * write them back. AmountsTakenByRename has to see the bytes before SetFields, because it compares
 * the stored name with the new one; ShownRow and ShownNotes are for the bytes after it. Slots
 * count from 1, and a field is told by the address of its shared constant, so a copy of a
 * DoorField would not be recognised.
 */
#include "qvltool/edit.h"

#include <algorithm>
#include <memory>

#include "bulletin/ansi_encoder.h"
#include "bulletin/bulletin_writer.h"
#include "data/ledger.h"
#include "data/status_names.h"
#include "qvltool/toml_form.h"
#include "text/cp437_text.h"
#include "text/decimal.h"
#include "text/text_string.h"

namespace {

// Points into the string's own buffer, so any later resize of `doors` makes the pointer invalid.
// The record must already lie within the string.
unsigned char* Record(std::string& doors, int slot) {
  return reinterpret_cast<unsigned char*>(doors.data()) + DoorRecordOffset(slot);
}

// A whole number from 0 to 65535, written in decimal; -1 if it is not one.
long ParseAmount(const std::string& text) {
  uint32_t value = 0;
  // The length limit counts leading zeros: 00012 has five characters and can pass, 000012 is
  // refused.
  if (text.size() > 5 || !ParseDecimal(text, kLargestAmount, value)) return -1;
  return static_cast<long>(value);
}

std::string Dollars(unsigned amount) {
  std::string text = "$";
  return text.append(std::to_string(amount));
}

// Why the bulletin shows the status it derives by `rule`.
std::string Why(StatusRule rule, const DoorRecord& door) {
  switch (rule) {
    case StatusRule::StoredByteStands:
      return "the cost is $0, so the status stored stands";
    case StatusRule::FirstSlotRegistered:
      return "slot 1 with a cost is the board's own door, registered";
    case StatusRule::StaysRegistered:
      return "a door once registered stays so";
    case StatusRule::PaidCoversCost:
      return "paid " + Dollars(door.Paid) + " covers the cost of " + Dollars(door.Cost);
    case StatusRule::PledgesCoverCost:
      return "pledged " + Dollars(door.Pledged) + " covers the cost of " + Dollars(door.Cost);
    case StatusRule::BelowCost:
      break;
  }
  // Reached for BelowCost, the one case that breaks out of the switch.
  return "pledged " + Dollars(door.Pledged) + " is below the cost of " + Dollars(door.Cost);
}

}  // namespace

// `amount` is written only on success. A field other than kPaidField gets the pledge wording.
Status ParseAddedAmount(const DoorField& field, const std::string& text, unsigned& amount) {
  bool paid = &field == &kPaidField;
  long value = ParseAmount(text);
  // Zero is a valid number to ParseAmount, so it is caught here with its own message before the
  // test for -1.
  if (value == 0)
    return Failure(paid ? "a payment of $0 adds nothing: give the dollars paid, 1 to 65535"
                        : "a pledge of $0 adds nothing: give the dollars pledged, 1 to 65535");
  if (value < 0) return Failure("the amount must be a whole number of dollars from 1 to 65535, not '" + text + "'");
  amount = static_cast<unsigned>(value);
  return Done();
}

Status ParseFieldChange(const std::string& keyValue, FieldChange& change) {
  // Splits at the first '=', so a value may hold more of them: name=A=B sets the name A=B.
  size_t eq = keyValue.find('=');
  if (eq == std::string::npos) return Failure("'" + keyValue + "' is not KEY=VALUE");
  std::string key = keyValue.substr(0, eq), value = keyValue.substr(eq + 1);
  if (key == kNameField.key) {
    std::optional<std::string> name = Utf8ToCp437(value);
    if (!name) return Failure("name: " + Cp437Problem(value));
    // Measured after the conversion, when each character is one byte; an accented letter that
    // takes two bytes in UTF-8 counts once. An empty value passes and blanks the name.
    if (name->size() > static_cast<size_t>(kNameField.width))
      return Failure("name is " + std::to_string(name->size()) + " characters; the field holds " +
                     std::to_string(kNameField.width));
    change = {&kNameField, *name, 0};
  } else if (key == kStatusField.key) {
    int status = StatusNumber(value);
    if (status < 0) return Failure("status '" + value + "' is none of " + StatusNames());
    change = {&kStatusField, "", static_cast<unsigned>(status)};
  } else if (key == kCostField.key || key == kPledgedField.key || key == kPaidField.key) {
    // Unlike an added amount, 0 is accepted here, so a field can be cleared.
    long amount = ParseAmount(value);
    if (amount < 0) return Failure(key + " must be a whole number of dollars from 0 to 65535, not '" + value + "'");
    const DoorField& field = key == kCostField.key ? kCostField : key == kPledgedField.key ? kPledgedField : kPaidField;
    change = {&field, "", static_cast<unsigned>(amount)};
  } else {
    return Failure("unknown field '" + key + "': name, status, cost, pledged or paid");
  }
  return Done();
}

void SetFields(std::string& doors, int slot, const std::vector<FieldChange>& changes) {
  // The offset of the next slot is the end of this one. With 3 records and slot 5 the string grows
  // to the offset of slot 6, and slots 4 and 5 are filled with zero bytes.
  if (slot > DoorRecordsIn(doors.size())) doors.resize(DoorRecordOffset(slot + 1), '\0');
  // Taken after the resize, which may move the bytes.
  unsigned char* record = Record(doors, slot);
  // Applied in the order given, so when a field is named twice the last value stands.
  for (const FieldChange& change : changes) {
    if (change.field->kind == FieldKind::CountedText) {
      SetFieldText(record, *change.field, TextOfBytes(change.name.data(), static_cast<int>(change.name.size())));
    } else {
      SetFieldNumber(record, *change.field, change.number);
    }
  }
}

Status AmountsTakenByRename(const std::string& doors, int slot, const std::vector<FieldChange>& changes,
                            int ledgerLines) {
  // Keeps the last name change, the one SetFields leaves in the record.
  const FieldChange* rename = nullptr;
  for (const FieldChange& change : changes)
    if (change.field == &kNameField) rename = &change;
  if (rename == nullptr) return Done();
  // For a slot past the end the door stays zeroed, without name or amounts, so only ledger lines
  // can hold the rename back.
  DoorRecord door{};
  if (slot <= DoorRecordsIn(doors.size())) {
    DecodeDoor(reinterpret_cast<const unsigned char*>(doors.data()) + DoorRecordOffset(slot), door);
  }
  Text oldName = TrimRight(door.Name, kBlank);
  Text newName = TrimRight(TextOfBytes(rename->name.data(), static_cast<int>(rename->name.size())), kBlank);
  // Trailing blanks are already trimmed, so adding or dropping them is no rename, while a change
  // of letter case is. Lengths are compared first so that std::equal stays within the new name.
  if (oldName.len == newName.len && std::equal(oldName.ch, oldName.ch + oldName.len, newName.ch)) return Done();
  std::vector<std::string> has;
  if (door.Pledged > 0) has.push_back(Dollars(door.Pledged) + " pledged");
  if (door.Paid > 0) has.push_back(Dollars(door.Paid) + " paid");
  if (ledgerLines > 0)
    has.push_back(std::to_string(ledgerLines) + (ledgerLines == 1 ? " line" : " lines") + " in " + kLedgerName);
  if (has.empty()) return Done();
  std::string what;
  // Joins with commas and a last "and": three parts read "$50 pledged, $20 paid and 2 lines in"
  // the ledger, two parts have only the "and".
  for (size_t i = 0; i < has.size(); ++i) what += (i == 0 ? "" : i + 1 == has.size() ? " and " : ", ") + has[i];
  auto utf8 = [](const Text& text) { return Cp437ToUtf8(StringOf(text)); };
  std::string where = "slot " + std::to_string(slot);
  std::string text = where + (oldName.len > 0 ? " is " + utf8(oldName) + ", with " : " has no name, but ") + what;
  if (newName.len == 0)
    return Failure(text +
                   ": blanked, the bulletin would leave them out; nothing was changed: --force blanks it all the same");
  return Failure(text + ": renamed, they would count for " + utf8(newName) +
                 "; nothing was changed: a new door goes into a free slot, and --force renames this one all the same");
}

std::string ShownRow(const std::string& doors, int slot) {
  // The table as quovalen loads it: slot 1 and the stored statuses take part
  // in the rule.
  auto table = std::make_unique<DoorTable>();
  LoadDoorTable(reinterpret_cast<const unsigned char*>(doors.data()), doors.size(), *table);
  // The table counts from 0, slots from 1.
  DoorRecord& door = table->Slot[slot - 1];
  if (!IsListed(door)) return "slot " + std::to_string(slot) + ": not listed (its name is blank)";
  AnsiEncoder plain;
  InitAnsiEncoder(plain);
  plain.ColourOutput = 0;
  // DoorRow needs totals to add to; for a single row they are dropped.
  ColumnTotals totals;
  Text row;
  DoorRow(row, door, plain, totals);
  return Cp437ToUtf8(StringOf(row));
}

// Compares two readings of the same record: the table's, with its status derived, and the plain
// decoded one. The slot's record must lie within `doors`, as it does once SetFields has run.
std::vector<std::string> ShownNotes(const std::string& doors, int slot, int statusSet) {
  auto table = std::make_unique<DoorTable>();
  LoadDoorTable(reinterpret_cast<const unsigned char*>(doors.data()), doors.size(), *table);
  const DoorRecord& shown = table->Slot[slot - 1];
  std::vector<std::string> notes;
  if (!IsListed(shown)) return notes;
  DoorRecord stored;
  DecodeDoor(reinterpret_cast<const unsigned char*>(doors.data()) + DoorRecordOffset(slot), stored);
  // The rule picks by the status stored, before quovalen derives it.
  StatusRule rule = StatusRuleFor(slot, stored);
  std::string where = "slot " + std::to_string(slot);
  // A status that was set and shows as set gets no warning. Otherwise the reason comes from the
  // stored amounts: a cost of $100 with $40 pledged, under BelowCost, gives "pledged $40 is below
  // the cost of $100".
  if (statusSet >= 0 && shown.Status != statusSet) {
    notes.push_back("warning: " + where + " shows " + StatusShown(shown.Status) + ", not " + StatusName(statusSet) +
                    ": with a cost above $0 the bulletin derives the status, and " + Why(rule, stored) +
                    "; with cost=0 the status set stands");
  } else if (rule == StatusRule::FirstSlotRegistered) {
    // Only without the warning above, which would already give slot 1's rule as its reason.
    notes.push_back("note: " + where + " shows " + StatusShown(shown.Status) + ": " + Why(rule, stored));
  }
  // Independent of the status notes, so both can appear. A registered door with a cost of $100 and
  // $60 stored as paid shows $100, and the note names both.
  if (PaidShown(shown) != stored.Paid)
    notes.push_back("note: " + where + " shows " + Dollars(PaidShown(shown)) +
                    " paid: a registered door shows its cost as paid, whatever is stored (" + Dollars(stored.Paid) +
                    ")");
  return notes;
}
