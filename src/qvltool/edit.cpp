#include "qvltool/edit.h"

#include <memory>

#include "bulletin/ansi_encoder.h"
#include "bulletin/bulletin_writer.h"
#include "data/coding.h"
#include "data/door_table.h"
#include "qvltool/cp437_text.h"
#include "qvltool/drive.h"

namespace {

constexpr int kStatusOffset = 50;
constexpr int kCostOffset = 51;
constexpr int kPledgedOffset = 53;
constexpr int kPaidOffset = 55;
constexpr int kNameOffset = 9;
constexpr int kNameWidth = 40;

unsigned char* Record(std::string& doors, int slot) {
  return reinterpret_cast<unsigned char*>(doors.data()) + static_cast<size_t>(slot - 1) * kDoorRecordSize;
}

int RecordsIn(const std::string& doors) { return static_cast<int>(doors.size() / kDoorRecordSize); }

// A whole number from 0 to 65535, written in decimal; -1 if it is not one.
long ParseAmount(const std::string& text) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return -1;
  long value = std::stol(text);
  return value <= 65535 ? value : -1;
}

std::string NotAnAmount(const std::string& key, const std::string& text) {
  return key + " must be a whole number of dollars from 0 to 65535, not '" + text + "'";
}

}  // namespace

std::string AddAmount(std::string& doors, int slot, bool paid, const std::string& amount) {
  const char* key = paid ? "paid" : "pledged";
  long add = ParseAmount(amount);
  if (add < 0) return NotAnAmount("the amount", amount);
  if (slot > RecordsIn(doors))
    return "slot " + std::to_string(slot) + " is past the end of QVL.DAT (" + std::to_string(RecordsIn(doors)) +
           " records); `qvltool set " + std::to_string(slot) + " name=...` adds it";
  unsigned char* field = Record(doors, slot) + (paid ? kPaidOffset : kPledgedOffset);
  long sum = DecodeFixed16(field) + add;
  if (sum > 65535)
    return "slot " + std::to_string(slot) + ": " + key + " would be $" + std::to_string(sum) +
           ", more than the $65535 a record holds; nothing was changed";
  EncodeFixed16(field, static_cast<uint16_t>(sum));
  return "";
}

std::string SetField(std::string& doors, int slot, const std::string& key, const std::string& value) {
  std::string changed = doors;
  if (slot > RecordsIn(changed)) changed.resize(static_cast<size_t>(slot) * kDoorRecordSize, '\0');
  unsigned char* record = Record(changed, slot);
  if (key == "name") {
    std::optional<std::string> name = Utf8ToCp437(value);
    if (!name) return "name: " + Cp437Problem(value);
    if (name->size() > static_cast<size_t>(kNameWidth))
      return "name is " + std::to_string(name->size()) + " characters; the field holds 40";
    EncodeCounted(record + kNameOffset, kNameWidth, TextOfBytes(name->data(), static_cast<int>(name->size())));
  } else if (key == "status") {
    int status = StatusNumber(value);
    if (status < 0)
      return "status '" + value + "' is none of " + StatusNames();
    record[kStatusOffset] = static_cast<unsigned char>(status);
  } else if (key == "cost" || key == "pledged" || key == "paid") {
    long amount = ParseAmount(value);
    if (amount < 0) return NotAnAmount(key, value);
    int offset = key == "cost" ? kCostOffset : key == "pledged" ? kPledgedOffset : kPaidOffset;
    EncodeFixed16(record + offset, static_cast<uint16_t>(amount));
  } else {
    return "unknown field '" + key + "': name, status, cost, pledged or paid";
  }
  doors = changed;
  return "";
}

std::string ShownRow(const std::string& doors, int slot) {
  // The table as quovalen loads it: the first 50 records, normalised together,
  // since slot 1 and the stored statuses take part in the rule.
  auto table = std::make_unique<DoorTable>();
  int records = std::min(RecordsIn(doors), kDoorSlots);
  for (int n = 1; n <= records; ++n)
    DecodeDoor(reinterpret_cast<const unsigned char*>(doors.data()) + static_cast<size_t>(n - 1) * kDoorRecordSize,
               table->Slot[n - 1]);
  NormaliseDoors(*table);
  DoorRecord& door = table->Slot[slot - 1];
  if (TrimmedLength(door.Name, kBlank) == 0) return "slot " + std::to_string(slot) + ": not listed (its name is blank)";
  AnsiEncoder plain;
  InitAnsiEncoder(plain);
  plain.ColourOutput = 0;
  uint32_t totals[3] = {0, 0, 0};
  Text row;
  DoorRow(row, door, plain, totals);
  return Cp437ToUtf8(std::string(reinterpret_cast<const char*>(row.ch), row.len));
}
