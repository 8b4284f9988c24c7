#include "data/door_table.h"

#include <cstring>

#include "data/coding.h"
#include "platform/check.h"

void DecodeDoor(const unsigned char* bytes, DoorRecord& door) {
  // Unrolled, every offset and width is a constant and each copy a few moves.
#pragma GCC unroll 7
  for (const DoorTextField& f : kDoorTextFields) DecodeCounted(bytes + f.offset, f.width, door.*f.field);
  door.Status = bytes[50];
  door.Cost = DecodeFixed16(bytes + 51);
  door.Pledged = DecodeFixed16(bytes + 53);
  door.Paid = DecodeFixed16(bytes + 55);
  std::memcpy(door.Bytes57, bytes + 57, sizeof door.Bytes57);
}

void EncodeDoor(const DoorRecord& door, unsigned char* bytes) {
  for (const DoorTextField& f : kDoorTextFields) EncodeCounted(bytes + f.offset, f.width, door.*f.field);
  bytes[50] = door.Status;
  EncodeFixed16(bytes + 51, door.Cost);
  EncodeFixed16(bytes + 53, door.Pledged);
  EncodeFixed16(bytes + 55, door.Paid);
  std::memcpy(bytes + 57, door.Bytes57, sizeof door.Bytes57);
}

void UpdateStatus(DoorTable& table, int slot) {
  DoorRecord& door = table.Slot[slot - 1];
  if (door.Cost == 0) return;  // the file's byte stands, whatever it is
  if (slot == 1) {
    door.Status = Registered;
  } else if (door.Status == Registered) {
    // stays registered
  } else if (door.Paid >= door.Cost) {
    door.Status = MailedOff;
  } else if (door.Pledged >= door.Cost) {
    door.Status = Collecting;
  } else {
    door.Status = NeedPledges;
  }
}

void NormaliseDoors(DoorTable& table) {
  for (int slot = 1; slot <= kDoorSlots; ++slot) {
    DoorRecord& door = table.Slot[slot - 1];
#pragma GCC unroll 7
    for (const DoorTextField& f : kDoorTextFields) PadRightInPlace(door.*f.field, f.width, kBlank);
    UpdateStatus(table, slot);
  }
}

void LoadDoors(const Text& name, HostFile& file, DoorTable& table) {
  CheckIo(CheckSite::DoorsOpen, OpenInputFile(name, file));
  unsigned char record[kDoorRecordSize];
  int n = 0;
  for (;;) {
    ++n;
    CheckIo(CheckSite::DoorsRead, ReadRecord(file, record, kDoorRecordSize));
    DecodeDoor(record, table.Slot[n - 1]);
    if (n == kDoorSlots) break;  // whatever follows the 50th record is ignored
    bool atEnd = false;
    CheckIo(CheckSite::DoorsEndOfFile, TestEndOfFile(file, atEnd));
    if (atEnd) break;
  }
  NormaliseDoors(table);
}
