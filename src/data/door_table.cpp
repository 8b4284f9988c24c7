/*
 * Turns the door file's bytes into the 50-slot table and derives what the bulletin shows from it.
 * Loading decodes the records, pads their texts and settles each slot's status. The pledge test,
 * the paid amount shown and the totals read that status, so they belong after normalising.
 */
#include "data/door_table.h"

void DecodeDoor(const unsigned char* bytes, DoorRecord& door, FieldSet set) {
  DecodeFields(bytes, kDoorFields, door, set);
}

void EncodeDoor(const DoorRecord& door, unsigned char* bytes) { EncodeFields(door, kDoorFields, bytes); }

// Zero cost is tested first, since any paid amount would cover it. With a cost, outside slot 1, a
// stored Evaluating or PiratedCopy gives way to the amounts: cost 100, pledged 120, paid 40 is
// PledgesCoverCost.
StatusRule StatusRuleFor(int slot, const DoorRecord& door) {
  if (door.Cost == 0) return StatusRule::StoredByteStands;
  if (slot == 1) return StatusRule::FirstSlotRegistered;
  if (door.Status == Registered) return StatusRule::StaysRegistered;
  if (door.Paid >= door.Cost) return StatusRule::PaidCoversCost;
  if (door.Pledged >= door.Cost) return StatusRule::PledgesCoverCost;
  return StatusRule::BelowCost;
}

void UpdateStatus(DoorTable& table, int slot) {
  DoorRecord& door = table.Slot[slot - 1];
  switch (StatusRuleFor(slot, door)) {
    case StatusRule::StoredByteStands:
    case StatusRule::StaysRegistered:
      break;
    case StatusRule::FirstSlotRegistered:
      door.Status = Registered;
      break;
    case StatusRule::PaidCoversCost:
      door.Status = MailedOff;
      break;
    case StatusRule::PledgesCoverCost:
      door.Status = Collecting;
      break;
    case StatusRule::BelowCost:
      door.Status = NeedPledges;
      break;
  }
}

void NormaliseDoors(DoorTable& table, FieldSet set) {
  for (int slot = 1; slot <= kDoorSlots; ++slot) {
    PadTextFields(kDoorFields, table.Slot[slot - 1], set);
    UpdateStatus(table, slot);
  }
}

int LoadDoorTable(const unsigned char* bytes, size_t size, DoorTable& table) {
  table = DoorTable{};
  // A partial record at the end is dropped: 1000 bytes give 2 records and leave 124 unread.
  size_t records = size / kDoorRecordSize;
  if (records > static_cast<size_t>(kDoorSlots)) records = kDoorSlots;
  for (size_t n = 0; n < records; ++n) DecodeDoor(bytes + n * kDoorRecordSize, table.Slot[n]);
  NormaliseDoors(table);
  return static_cast<int>(records);
}

bool IsListed(const DoorRecord& door) {
  for (int i = 0; i < door.Name.len; ++i)
    if (door.Name.ch[i] != kBlank) return true;
  return false;
}

// An unused slot has status 0, which is NeedPledges, so the name must be checked too.
bool TakesPledges(const DoorRecord& door) { return IsListed(door) && door.Status == NeedPledges; }

uint16_t PaidShown(const DoorRecord& door) { return door.Status == Registered ? door.Cost : door.Paid; }

void AddToTotals(ColumnTotals& totals, const DoorRecord& door) {
  totals.Cost += door.Cost;
  totals.Pledged += door.Pledged;
  // Counts a Registered door's cost even when its Paid field holds less.
  totals.Paid += PaidShown(door);
}

ColumnTotals TotalsOf(const DoorTable& table) {
  ColumnTotals totals;
  for (const DoorRecord& door : table.Slot)
    if (IsListed(door)) AddToTotals(totals, door);
  return totals;
}
