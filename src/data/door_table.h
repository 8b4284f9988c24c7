// The door table file QVL.DAT (up to 50 records of 438 bytes), the door table
// in memory, and the rules derived from it: each slot's status, what a row
// shows as paid, the column totals.
#pragma once

#include <cstddef>
#include <cstdint>

#include "data/record_fields.h"
#include "text/text.h"

constexpr int kDoorRecordSize = 438;
constexpr int kDoorSlots = 50;

// Where slot `slot`'s (1 to 50) record begins in the door file.
constexpr size_t DoorRecordOffset(int slot) { return static_cast<size_t>(slot - 1) * kDoorRecordSize; }

// The most of the door file that quovalen reads: its first 50 records.
constexpr size_t kDoorFileReadSize = DoorRecordOffset(kDoorSlots + 1);

// How many whole records the door file's first `size` bytes hold.
constexpr int DoorRecordsIn(size_t size) { return static_cast<int>(size / kDoorRecordSize); }

enum DoorStatus : uint8_t {
  NeedPledges = 0,
  Collecting = 1,
  MailedOff = 2,
  Registered = 3,
  Evaluating = 4,
  PiratedCopy = 5,
};

// Each status's two names: the drive document's (qvltool's TOML) and the
// bulletin's status column (13 characters, a blank first). A status byte above
// PiratedCopy has neither.
struct StatusEntry {
  DoorStatus status;
  const char* name;
  const char* text;
};
inline constexpr StatusEntry kStatuses[] = {
    // clang-format off
    {NeedPledges, "need_pledges", " Need Pledges"},
    {Collecting, "collecting", " Collecting  "},
    {MailedOff, "mailed_off", " ?Mailed off?"},
    {Registered, "registered", " Registered!!"},
    {Evaluating, "evaluating", " EVALUATING  "},
    {PiratedCopy, "pirated_copy", " PIRATED COPY"},
    // clang-format on
};
inline constexpr int kStatusCount = static_cast<int>(sizeof kStatuses / sizeof kStatuses[0]);
static_assert(
    kStatusCount == PiratedCopy + 1 &&
        [] {
          for (int s = 0; s < kStatusCount; ++s)
            if (kStatuses[s].status != s) return false;
          return true;
        }(),
    "one entry per status, in the order of their numbers");

// Whether a status byte is one of the six.
constexpr bool IsKnownStatus(int status) { return status >= 0 && status < kStatusCount; }

// The bulletin's status column for status 0 to 5, or null for a status above
// 5, which has no text.
inline const char* StatusText(uint8_t status) { return IsKnownStatus(status) ? kStatuses[status].text : nullptr; }

// One door. Amounts are unsigned whole dollars. The fields named FieldNNN and
// BytesNNN (by their offset) are carried along but mean nothing to this
// program (quovalen does not even decode them); a run of bytes is held with all
// its bytes as the characters of a Text.
struct DoorRecord {
  Text Field0;  // width 8
  Text Name;    // width 40
  uint8_t Status;
  uint16_t Cost;
  uint16_t Pledged;
  uint16_t Paid;
  Text Bytes57;   // 26 bytes
  Text Field83;   // width 70
  Text Field154;  // width 70
  Text Field225;  // width 70
  Text Field296;  // width 70
  Text Field367;  // width 70
};

using DoorField = RecordField<DoorRecord>;

// Every field of the record, in record order, ending exactly at byte 438.
inline constexpr DoorField kDoorFields[] = {
    // clang-format off
    {.key = "text_0", .offset = 0, .width = 8, .kind = FieldKind::CountedText, .text = &DoorRecord::Field0},
    {.key = "name", .offset = 9, .width = 40, .kind = FieldKind::CountedText, .interpreted = true,
     .text = &DoorRecord::Name},
    {.key = "status", .offset = 50, .width = 1, .kind = FieldKind::Number8, .interpreted = true,
     .number8 = &DoorRecord::Status},
    {.key = "cost", .offset = 51, .width = 2, .kind = FieldKind::Number16,
     .interpreted = true, .number16 = &DoorRecord::Cost},
    {.key = "pledged", .offset = 53, .width = 2, .kind = FieldKind::Number16,
     .interpreted = true, .number16 = &DoorRecord::Pledged},
    {.key = "paid", .offset = 55, .width = 2, .kind = FieldKind::Number16,
     .interpreted = true, .number16 = &DoorRecord::Paid},
    {.key = "bytes_57", .offset = 57, .width = 26, .kind = FieldKind::ByteRun, .text = &DoorRecord::Bytes57},
    {.key = "text_83", .offset = 83, .width = 70, .kind = FieldKind::CountedText, .text = &DoorRecord::Field83},
    {.key = "text_154", .offset = 154, .width = 70, .kind = FieldKind::CountedText, .text = &DoorRecord::Field154},
    {.key = "text_225", .offset = 225, .width = 70, .kind = FieldKind::CountedText, .text = &DoorRecord::Field225},
    {.key = "text_296", .offset = 296, .width = 70, .kind = FieldKind::CountedText, .text = &DoorRecord::Field296},
    {.key = "text_367", .offset = 367, .width = 70, .kind = FieldKind::CountedText, .text = &DoorRecord::Field367},
    // clang-format on
};

// The fields an edit of an amount or a status changes.
inline constexpr const DoorField& kNameField = kDoorFields[1];
inline constexpr const DoorField& kStatusField = kDoorFields[2];
inline constexpr const DoorField& kCostField = kDoorFields[3];
inline constexpr const DoorField& kPledgedField = kDoorFields[4];
inline constexpr const DoorField& kPaidField = kDoorFields[5];

// The largest amount a field holds.
constexpr unsigned kLargestAmount = 65535;

// How much more an amount field that holds `held` takes.
constexpr unsigned AmountRoom(unsigned held) { return held < kLargestAmount ? kLargestAmount - held : 0; }

// Slots 1 to 50 are Slot[0] to Slot[49].
struct DoorTable {
  DoorRecord Slot[kDoorSlots];
};

void DecodeDoor(const unsigned char* bytes, DoorRecord& door, FieldSet set = FieldSet::Whole);
void EncodeDoor(const DoorRecord& door, unsigned char* bytes);

// Which rule gives a slot its status; the first that applies, in this order.
enum class StatusRule : uint8_t {
  StoredByteStands,     // the cost is 0: the file's byte stays, whatever it is
  FirstSlotRegistered,  // slot 1 with a cost is the board's own, registered
  StaysRegistered,      // a door once registered stays so
  PaidCoversCost,       // mailed off
  PledgesCoverCost,     // collecting
  BelowCost,            // needs pledges
};

StatusRule StatusRuleFor(int slot, const DoorRecord& door);

// Derives slot `slot`'s (1 to 50) status from its amounts and its present status.
void UpdateStatus(DoorTable& table, int slot);

// Pads the text fields (of `set`) of all 50 slots to their widths and runs
// UpdateStatus on each, in slot order.
void NormaliseDoors(DoorTable& table, FieldSet set = FieldSet::Whole);

// The table as quovalen loads it from the door file's bytes held in memory:
// its first 50 whole records into slots 1, 2, ..., the other slots zero, then
// normalised. Returns how many records it took.
int LoadDoorTable(const unsigned char* bytes, size_t size, DoorTable& table);

// Whether the bulletin lists the door: its name is not blank (nothing is left
// of it without its trailing blanks: it has a character other than a blank).
bool IsListed(const DoorRecord& door);

// Whether a caller may pledge to the door, as the bulletin shows it (its
// status derived): listed, and needing pledges.
bool TakesPledges(const DoorRecord& door);

// What a listed door's row shows as paid: a registered door shows its cost.
uint16_t PaidShown(const DoorRecord& door);

// The sums of the three amount columns over the listed rows, paid as shown.
// Kept wide: fifty doors can sum to far more than 16 bits hold.
struct ColumnTotals {
  uint32_t Cost = 0;
  uint32_t Pledged = 0;
  uint32_t Paid = 0;
};

void AddToTotals(ColumnTotals& totals, const DoorRecord& door);
ColumnTotals TotalsOf(const DoorTable& table);

// Whether the totals line shows `total` in whole thousands: six digits would
// leave its field no blank before them.
constexpr uint32_t kLargestWholeTotal = 99999;
constexpr bool TotalInThousands(uint32_t total) { return total > kLargestWholeTotal; }
