/*
 * Checks how a door's status follows from its amounts, and how the 438-byte door records are
 * decoded, encoded and padded. DecodeDoor fills one slot from its bytes; NormaliseDoors then goes
 * over the whole table, pads the texts and brings each status up to date by the rules tested here
 * for UpdateStatus. Slots are numbered from 1, while the array that holds them starts at 0.
 */
#include "data/door_table.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fixtures.h"
#include "support/text_bytes.h"

namespace {

// The status read is a plain byte, because a file may hold values such as 9 or 200 that are no
// known status.
struct StatusCase {
  int slot;
  uint16_t cost, pledged, paid;
  uint8_t statusRead;
  uint8_t statusAfter;
};

// The rules apply in the order of the groups: cost 0 wins even in slot 1, and paid is tested
// before pledged. The two amounts are never added: 29 pledged and 29 paid against a cost of 30
// still give NeedPledges. Compared as signed numbers, a cost of 40000 would be negative and 30000
// pledged would wrongly meet it.
const StatusCase kStatusCases[] = {
    // Cost 0 keeps whatever byte the file gave.
    {1, 0, 99, 99, PiratedCopy, PiratedCopy},
    {7, 0, 0, 0, 9, 9},
    {7, 0, 5, 5, 255, 255},
    {50, 0, 0, 0, Registered, Registered},
    // Slot 1 with a cost is registered, whatever else.
    {1, 30, 0, 0, NeedPledges, Registered},
    {1, 30, 0, 0, 200, Registered},
    // Registered stays registered.
    {7, 30, 0, 0, Registered, Registered},
    // Paid, then pledged, against cost.
    {7, 30, 0, 30, Evaluating, MailedOff},
    {7, 30, 0, 31, NeedPledges, MailedOff},
    {7, 30, 30, 29, Evaluating, Collecting},
    {7, 30, 40, 0, PiratedCopy, Collecting},
    {7, 30, 29, 29, Collecting, NeedPledges},
    {7, 30, 0, 0, 9, NeedPledges},
    {2, 1, 0, 0, MailedOff, NeedPledges},
    // Amounts above 32767 compare unsigned.
    {7, 40000, 30000, 100, NeedPledges, NeedPledges},
    {7, 40000, 40000, 100, NeedPledges, Collecting},
    {7, 40000, 0, 65535, NeedPledges, MailedOff},
    {7, 65535, 65534, 65534, Collecting, NeedPledges},
};

TEST(UpdateStatusTest, Rules) {
  for (const StatusCase& c : kStatusCases) {
    SCOPED_TRACE("slot " + std::to_string(c.slot) + " cost " + std::to_string(c.cost) + " pledged " +
                 std::to_string(c.pledged) + " paid " + std::to_string(c.paid) + " status " +
                 std::to_string(c.statusRead));
    static DoorTable table;
    // The table is static and outlives the pass, so without this the slots written by earlier
    // cases would still be filled.
    table = DoorTable{};
    DoorRecord& door = table.Slot[c.slot - 1];
    door.Cost = c.cost;
    door.Pledged = c.pledged;
    door.Paid = c.paid;
    door.Status = c.statusRead;
    UpdateStatus(table, c.slot);
    EXPECT_EQ(door.Status, c.statusAfter);
    // The amounts are input only; working out the status must not alter them.
    EXPECT_EQ(door.Cost, c.cost);
    EXPECT_EQ(door.Pledged, c.pledged);
    EXPECT_EQ(door.Paid, c.paid);
  }
}

TEST(DoorRecordTest, DecodesAmountsLittleEndianAndKeepsOtherBytes) {
  TestDoor spec{"Gold Mine", 1, 0x1234, 0xFFFF, 0x8001};
  std::string bytes = DoorRecordBytes(spec);
  // Gives bytes 57 to 82 the distinct values 0xD9 to 0xF2, all above 0x7F, so that a lost, moved
  // or altered byte is noticed.
  for (int i = 57; i < 83; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>(0xA0 + i);
  DoorRecord door{};
  DecodeDoor(reinterpret_cast<const unsigned char*>(bytes.data()), door);
  // Read in the wrong byte order this would be 0x3412; the next two amounts would turn negative in
  // a signed 16-bit type.
  EXPECT_EQ(door.Cost, 0x1234);
  EXPECT_EQ(door.Pledged, 0xFFFF);
  EXPECT_EQ(door.Paid, 0x8001);
  EXPECT_EQ(door.Status, 1);
  EXPECT_EQ(Str(door.Name), "Gold Mine");
  // Stops the test if the length is wrong, since the loop below relies on 26 characters being
  // there.
  ASSERT_EQ(door.Bytes57.len, 26);
  for (int i = 57; i < 83; ++i) EXPECT_EQ(door.Bytes57.ch[i - 57], static_cast<unsigned char>(0xA0 + i));

  std::string again(438, '\0');
  // The door was not normalised: padding would raise the name's length from 9 to 40 and the bytes
  // would no longer match.
  EncodeDoor(door, reinterpret_cast<unsigned char*>(again.data()));
  EXPECT_EQ(again, bytes);
}

TEST(NormaliseDoorsTest, PadsAllSevenFieldsOfEverySlot) {
  static DoorTable table;
  table = DoorTable{};
  std::string bytes = DoorRecordBytes({"  Word Quest", 4, 0, 0, 0});
  PutCounted(bytes, 0, 8, "ID");
  PutCountedLength(bytes, 367, 250);  // above the width: all 70 stored characters
  // This field ends the record (367 + 1 + 70 = 438), so believing the length 250 would read past
  // the end of the bytes.
  bytes.replace(368, 70, std::string(70, 'z'));
  DecodeDoor(reinterpret_cast<const unsigned char*>(bytes.data()), table.Slot[0]);
  NormaliseDoors(table);
  const DoorRecord& first = table.Slot[0];
  EXPECT_EQ(Str(first.Name), "  Word Quest" + std::string(28, ' '));
  EXPECT_EQ(Str(first.Field0), "ID      ");
  EXPECT_EQ(Str(first.Field83), std::string(70, ' '));
  EXPECT_EQ(Str(first.Field367), std::string(70, 'z'));
  EXPECT_EQ(first.Status, Evaluating);  // cost 0: as read
  // These slots were never decoded; their empty texts are still padded to full width, and cost 0
  // leaves the status at 0.
  for (int slot = 2; slot <= kDoorSlots; ++slot) {
    const DoorRecord& empty = table.Slot[slot - 1];
    EXPECT_EQ(Str(empty.Name), std::string(40, ' '));
    EXPECT_EQ(empty.Status, 0);
    EXPECT_EQ(empty.Cost + empty.Pledged + empty.Paid, 0);
  }
}

// A run takes the name, the status and the amounts; the fields it carries
// along are neither decoded nor padded and stay as they were.
TEST(NormaliseDoorsTest, ARunTakesOnlyTheFieldsItReads) {
  static DoorTable table;
  table = DoorTable{};
  std::string bytes = DoorRecordBytes({"Gold Mine", 4, 30, 45, 10});
  PutCounted(bytes, 0, 8, "ID");
  PutCounted(bytes, 83, 70, "notes");
  bytes.replace(57, 26, std::string(26, 'b'));
  // Decodes into slot 2, because slot 1 with a cost would become Registered whatever was pledged.
  DecodeDoor(reinterpret_cast<const unsigned char*>(bytes.data()), table.Slot[1], FieldSet::Interpreted);
  NormaliseDoors(table, FieldSet::Interpreted);
  const DoorRecord& door = table.Slot[1];
  EXPECT_EQ(Str(door.Name), "Gold Mine" + std::string(31, ' '));
  EXPECT_EQ(door.Status, Collecting);  // 45 pledged of 30
  EXPECT_EQ(door.Cost, 30);
  EXPECT_EQ(door.Pledged, 45);
  EXPECT_EQ(door.Paid, 10);
  EXPECT_EQ(door.Field0.len, 0);
  EXPECT_EQ(door.Bytes57.len, 0);
  EXPECT_EQ(door.Field83.len, 0);
  EXPECT_EQ(door.Field367.len, 0);
  // Slots that were not decoded get their name padded too, but not the fields outside the set.
  EXPECT_EQ(Str(table.Slot[0].Name), std::string(40, ' '));
  EXPECT_EQ(table.Slot[0].Field0.len, 0);
}

}  // namespace
