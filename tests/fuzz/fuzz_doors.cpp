// Any bytes as the door records: every slot normalises to its widths and gets
// the status its amounts call for.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "data/door_table.h"
#include "fuzz_checks.h"

namespace {

// Decodes the whole records in the input, up to the table's slot count, normalises the table and
// compares each slot with the raw bytes behind it. Slots past the input are compared with a record
// of zeros. Amounts are read low byte first, so the bytes 0x34 0x12 give 0x1234.
uint16_t Amount(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static DoorTable table;
  table = DoorTable{};
  size_t records = size / kDoorRecordSize;
  if (records > kDoorSlots) records = kDoorSlots;
  for (size_t n = 0; n < records; ++n) DecodeDoor(data + n * kDoorRecordSize, table.Slot[n]);
  NormaliseDoors(table);

  for (int slot = 1; slot <= kDoorSlots; ++slot) {
    const DoorRecord& door = table.Slot[slot - 1];
    static const unsigned char kZero[kDoorRecordSize] = {};
    const unsigned char* raw = static_cast<size_t>(slot) <= records ? data + (slot - 1) * kDoorRecordSize : kZero;
    Require(door.Name.len == 40 && door.Field0.len == 8 && door.Field367.len == 70, "field not at its width");
    int kept = raw[9] < 40 ? raw[9] : 40;
    Require(std::memcmp(door.Name.ch, raw + 10, static_cast<size_t>(kept)) == 0, "name changed");
    uint16_t cost = Amount(raw + 51), pledged = Amount(raw + 53), paid = Amount(raw + 55);
    Require(door.Cost == cost && door.Pledged == pledged && door.Paid == paid, "amounts changed");
    // A slot that no record was decoded into may leave this text empty, and the comparison then
    // covers no bytes.
    Require((door.Bytes57.len == 26 || (static_cast<size_t>(slot) > records && door.Bytes57.len == 0)) &&
                std::memcmp(door.Bytes57.ch, raw + 57, door.Bytes57.len) == 0,
            "other bytes changed");
    uint8_t expected = raw[50];
    // With no cost the stored status stands, even in slot 1. Otherwise registration outranks the
    // amounts, and paid is tested before pledged: at cost 100 with 100 pledged, 50 paid gives
    // Collecting and 100 paid gives MailedOff.
    if (cost != 0) {
      if (slot == 1)
        expected = Registered;
      else if (raw[50] == Registered)
        expected = Registered;
      else if (paid >= cost)
        expected = MailedOff;
      else if (pledged >= cost)
        expected = Collecting;
      else
        expected = NeedPledges;
    }
    Require(door.Status == expected, "status does not follow the rules");
  }
  return 0;
}
