#include "qvltool/edit.h"

#include <memory>

#include "bulletin/ansi_encoder.h"
#include "bulletin/bulletin_writer.h"
#include "data/door_table.h"
#include "qvltool/drive.h"
#include "text/cp437_text.h"

namespace {

unsigned char* Record(std::string& doors, int slot) {
  return reinterpret_cast<unsigned char*>(doors.data()) + static_cast<size_t>(slot - 1) * kDoorRecordSize;
}

int RecordsIn(const std::string& doors) { return static_cast<int>(doors.size() / kDoorRecordSize); }

// A whole number from 0 to 65535, written in decimal; -1 if it is not one.
long ParseAmount(const std::string& text) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return -1;
  long value = std::stol(text);
  return value <= static_cast<long>(kLargestAmount) ? value : -1;
}

std::string NotAnAmount(const std::string& key, const std::string& text) {
  return key + " must be a whole number of dollars from 0 to 65535, not '" + text + "'";
}

}  // namespace

std::string AddAmount(std::string& doors, int slot, bool paid, const std::string& amount) {
  const DoorField& field = paid ? kPaidField : kPledgedField;
  long add = ParseAmount(amount);
  if (add < 0) return NotAnAmount("the amount", amount);
  if (slot > RecordsIn(doors))
    return "slot " + std::to_string(slot) + " is past the end of QVL.DAT (" + std::to_string(RecordsIn(doors)) +
           " records); `qvltool set " + std::to_string(slot) + " name=...` adds it";
  unsigned char* record = Record(doors, slot);
  long sum = FieldNumber(record, field) + add;
  if (sum > static_cast<long>(kLargestAmount))
    return "slot " + std::to_string(slot) + ": " + field.key + " would be $" + std::to_string(sum) +
           ", more than the $65535 a record holds; nothing was changed";
  SetFieldNumber(record, field, static_cast<unsigned>(sum));
  return "";
}

std::string SetField(std::string& doors, int slot, const std::string& key, const std::string& value) {
  std::string changed = doors;
  if (slot > RecordsIn(changed)) changed.resize(static_cast<size_t>(slot) * kDoorRecordSize, '\0');
  unsigned char* record = Record(changed, slot);
  if (key == kNameField.key) {
    std::optional<std::string> name = Utf8ToCp437(value);
    if (!name) return "name: " + Cp437Problem(value);
    if (name->size() > static_cast<size_t>(kNameField.width))
      return "name is " + std::to_string(name->size()) + " characters; the field holds " +
             std::to_string(kNameField.width);
    SetFieldText(record, kNameField, TextOfBytes(name->data(), static_cast<int>(name->size())));
  } else if (key == kStatusField.key) {
    int status = StatusNumber(value);
    if (status < 0) return "status '" + value + "' is none of " + StatusNames();
    SetFieldNumber(record, kStatusField, static_cast<unsigned>(status));
  } else if (key == kCostField.key || key == kPledgedField.key || key == kPaidField.key) {
    long amount = ParseAmount(value);
    if (amount < 0) return NotAnAmount(key, value);
    const DoorField& field = key == kCostField.key ? kCostField : key == kPledgedField.key ? kPledgedField : kPaidField;
    SetFieldNumber(record, field, static_cast<unsigned>(amount));
  } else {
    return "unknown field '" + key + "': name, status, cost, pledged or paid";
  }
  doors = changed;
  return "";
}

std::string ShownRow(const std::string& doors, int slot) {
  // The table as quovalen loads it: slot 1 and the stored statuses take part
  // in the rule.
  auto table = std::make_unique<DoorTable>();
  LoadDoorTable(reinterpret_cast<const unsigned char*>(doors.data()), doors.size(), *table);
  DoorRecord& door = table->Slot[slot - 1];
  if (!IsListed(door)) return "slot " + std::to_string(slot) + ": not listed (its name is blank)";
  AnsiEncoder plain;
  InitAnsiEncoder(plain);
  plain.ColourOutput = 0;
  ColumnTotals totals;
  Text row;
  DoorRow(row, door, plain, totals);
  return Cp437ToUtf8(std::string(reinterpret_cast<const char*>(row.ch), row.len));
}
