// The door table file QVL.DAT (up to 50 records of 438 bytes), the door table
// in memory, and the status rules.
#pragma once

#include <cstdint>

#include "platform/host_file.h"
#include "text/text.h"

constexpr int kDoorRecordSize = 438;
constexpr int kDoorSlots = 50;

enum DoorStatus : uint8_t {
  NeedPledges = 0,
  Collecting = 1,
  MailedOff = 2,
  Registered = 3,
  Evaluating = 4,
  PiratedCopy = 5,
};

// One door. Amounts are unsigned whole dollars. The fields named FieldNNN (by
// their offset) are carried along but mean nothing to this program.
struct DoorRecord {
  Text Field0;  // width 8
  Text Name;    // width 40
  uint8_t Status;
  uint16_t Cost;
  uint16_t Pledged;
  uint16_t Paid;
  unsigned char Bytes57[26];
  Text Field83;   // width 70
  Text Field154;  // width 70
  Text Field225;  // width 70
  Text Field296;  // width 70
  Text Field367;  // width 70
};

// Slots 1 to 50 are Slot[0] to Slot[49].
struct DoorTable {
  DoorRecord Slot[kDoorSlots];
};

struct DoorTextField {
  Text DoorRecord::*field;
  int offset;
  int width;
};

inline constexpr DoorTextField kDoorTextFields[7] = {
    {&DoorRecord::Field0, 0, 8},       {&DoorRecord::Name, 9, 40},
    {&DoorRecord::Field83, 83, 70},    {&DoorRecord::Field154, 154, 70},
    {&DoorRecord::Field225, 225, 70},  {&DoorRecord::Field296, 296, 70},
    {&DoorRecord::Field367, 367, 70},
};

void DecodeDoor(const unsigned char* bytes, DoorRecord& door);
void EncodeDoor(const DoorRecord& door, unsigned char* bytes);

// Derives slot `slot`'s (1 to 50) status from its amounts and its present status.
void UpdateStatus(DoorTable& table, int slot);

// Pads the text fields of all 50 slots to their widths and runs UpdateStatus
// on each, in slot order.
void NormaliseDoors(DoorTable& table);

// Opens the door file `name` names, reads up to 50 records into slots 1, 2, ...
// and normalises the table; the caller closes the file. A failure stops the run.
void LoadDoors(const Text& name, HostFile& file, DoorTable& table);
