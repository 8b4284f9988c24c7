/*
 * Follows a door record from its 438 stored bytes to the values a run works with, and checks the
 * small rules around it. DecodeDoor fills one slot of a DoorTable, then NormaliseDoors pads the
 * texts of the whole table and settles the statuses by the rules UpdateStatus is tested for alone.
 * Decoding and normalising take the same FieldSet, which says whether the carried-along fields
 * take part. The last tests cover file offsets, the room left in an amount, the names of the
 * statuses and which doors take a caller's pledge.
 */
#include "data/door_table.h"

#include <gtest/gtest.h>

#include <string>

#include "data/status_names.h"
#include "support/fixtures.h"
#include "support/text_bytes.h"

namespace {

struct StatusCase {
  int slot;
  uint16_t cost, pledged, paid;
  uint8_t statusRead;
  uint8_t statusAfter;
};

// Cost 0 is looked at before the slot 1 rule, as the first row shows. Paid and pledged are each
// held against the cost, never added together: 29 and 29 of 30 still needs pledges. As a signed
// 16-bit number 40000 would be -25536, and 30000 pledged would wrongly count as enough.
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
    // The static table outlives the pass through the loop, so it is cleared here to keep one
    // case's values out of the next.
    table = DoorTable{};
    DoorRecord& door = table.Slot[c.slot - 1];
    door.Cost = c.cost;
    door.Pledged = c.pledged;
    door.Paid = c.paid;
    door.Status = c.statusRead;
    UpdateStatus(table, c.slot);
    EXPECT_EQ(door.Status, c.statusAfter);
    // Only the status may change; the amounts it was worked out from must stay as they were.
    EXPECT_EQ(door.Cost, c.cost);
    EXPECT_EQ(door.Pledged, c.pledged);
    EXPECT_EQ(door.Paid, c.paid);
  }
}

TEST(DoorRecordTest, DecodesAmountsLittleEndianAndKeepsOtherBytes) {
  // 0x1234 would come out as 0x3412 if the two bytes were swapped, and 0x8001 would turn negative
  // if read as signed.
  TestDoor spec{"Gold Mine", 1, 0x1234, 0xFFFF, 0x8001};
  std::string bytes = DoorRecordBytes(spec);
  // Bytes 57 to 82 get the distinct values 0xD9 to 0xF2, so a shifted or lost byte shows. They
  // have no length byte: byte 57 is already the first of the 26.
  for (int i = 57; i < 83; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>(0xA0 + i);
  DoorRecord door{};
  DecodeDoor(reinterpret_cast<const unsigned char*>(bytes.data()), door);
  EXPECT_EQ(door.Cost, 0x1234);
  EXPECT_EQ(door.Pledged, 0xFFFF);
  EXPECT_EQ(door.Paid, 0x8001);
  EXPECT_EQ(door.Status, 1);
  EXPECT_EQ(Str(door.Name), "Gold Mine");
  ASSERT_EQ(door.Bytes57.len, 26);
  for (int i = 57; i < 83; ++i) EXPECT_EQ(door.Bytes57.ch[i - 57], static_cast<unsigned char>(0xA0 + i));

  // Encoding starts from zeros, so what the record held must come from `door` for the 438 bytes to
  // match.
  std::string again(438, '\0');
  EncodeDoor(door, reinterpret_cast<unsigned char*>(again.data()));
  EXPECT_EQ(again, bytes);
}

TEST(NormaliseDoorsTest, PadsAllSevenFieldsOfEverySlot) {
  static DoorTable table;
  table = DoorTable{};
  std::string bytes = DoorRecordBytes({"  Word Quest", 4, 0, 0, 0});
  PutCounted(bytes, 0, 8, "ID");
  PutCountedLength(bytes, 367, 250);  // above the width: all 70 stored characters
  // The characters fill bytes 368 to 437, the end of the record; 250 of them, as the length byte
  // says, would run past it.
  bytes.replace(368, 70, std::string(70, 'z'));
  DecodeDoor(reinterpret_cast<const unsigned char*>(bytes.data()), table.Slot[0]);
  NormaliseDoors(table);
  const DoorRecord& first = table.Slot[0];
  EXPECT_EQ(Str(first.Name), "  Word Quest" + std::string(28, ' '));
  EXPECT_EQ(Str(first.Field0), "ID      ");
  EXPECT_EQ(Str(first.Field83), std::string(70, ' '));
  EXPECT_EQ(Str(first.Field367), std::string(70, 'z'));
  EXPECT_EQ(first.Status, Evaluating);  // cost 0: as read
  // Slots 2 to 50 were never decoded, yet their names are padded too; with cost 0 their status
  // stays 0.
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
  // This is slot 2: in slot 1 any cost would make the door Registered and hide the Collecting
  // expected below.
  DecodeDoor(reinterpret_cast<const unsigned char*>(bytes.data()), table.Slot[1], FieldSet::Interpreted);
  NormaliseDoors(table, FieldSet::Interpreted);
  const DoorRecord& door = table.Slot[1];
  EXPECT_EQ(Str(door.Name), "Gold Mine" + std::string(31, ' '));
  EXPECT_EQ(door.Status, Collecting);  // 45 pledged of 30
  EXPECT_EQ(door.Cost, 30);
  EXPECT_EQ(door.Pledged, 45);
  EXPECT_EQ(door.Paid, 10);
  // The record does hold "ID", the run of 'b' and "notes", so a length of 0 shows that they were
  // not decoded, and not padded afterwards.
  EXPECT_EQ(door.Field0.len, 0);
  EXPECT_EQ(door.Bytes57.len, 0);
  EXPECT_EQ(door.Field83.len, 0);
  EXPECT_EQ(door.Field367.len, 0);
  EXPECT_EQ(Str(table.Slot[0].Name), std::string(40, ' '));
  EXPECT_EQ(table.Slot[0].Field0.len, 0);
}

}  // namespace

// Where each slot's record begins, how many whole records a size holds, and
// how much an amount field still takes: the rules every edit of QVL.DAT uses.
TEST(DoorRecordTest, OffsetsRecordsAndTheRoomOfAnAmount) {
  EXPECT_EQ(DoorRecordOffset(1), 0u);
  EXPECT_EQ(DoorRecordOffset(2), 438u);
  // 49 records of 438 bytes come before slot 50; its own 438 bring the end to 21900.
  EXPECT_EQ(DoorRecordOffset(50), 21462u);
  EXPECT_EQ(kDoorFileReadSize, 21900u);
  struct {
    size_t size;
    int records;
  } sizes[] = {{0, 0}, {437, 0}, {438, 1}, {875, 1}, {876, 2}, {21900, 50}};
  // A record cut short does not count: 875 bytes are one byte less than two records and give 1.
  for (const auto& s : sizes) EXPECT_EQ(DoorRecordsIn(s.size), s.records) << s.size;
  struct {
    // Wider than the 16-bit amounts so that 70000 can be tried: the room stops at 0 instead of
    // wrapping round to a huge number.
    unsigned held, room;
  } rooms[] = {{0, 65535}, {1, 65534}, {65530, 5}, {65535, 0}, {70000, 0}};
  for (const auto& r : rooms) EXPECT_EQ(AmountRoom(r.held), r.room) << r.held;
}

// The statuses by the drive document's names and in the bulletin's words.
TEST(StatusNamesTest, EachStatusByItsNameAndItsWords) {
  struct {
    int status;
    const char* name;
    const char* shown;
  } cases[] = {
      // clang-format off
      {0, "need_pledges", "Need Pledges"}, {1, "collecting", "Collecting"},     {2, "mailed_off", "?Mailed off?"},
      {3, "registered", "Registered!!"},   {4, "evaluating", "EVALUATING"},     {5, "pirated_copy", "PIRATED COPY"},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(StatusName(c.status), c.name);
    EXPECT_EQ(StatusNumber(c.name), c.status);
    EXPECT_EQ(StatusShown(static_cast<uint8_t>(c.status)), c.shown);
  }
  // Outside 0 to 5 there is no name but a null pointer, which a caller must test for before making
  // a string of it.
  EXPECT_EQ(StatusName(6), nullptr);
  EXPECT_EQ(StatusName(-1), nullptr);
  // The bulletin's words are not taken as a name; only the document's spelling is.
  EXPECT_EQ(StatusNumber("Need Pledges"), -1);
  EXPECT_EQ(StatusNumber(""), -1);
  EXPECT_EQ(StatusShown(6), "no status (6)");
  EXPECT_EQ(StatusShown(255), "no status (255)");
  EXPECT_EQ(StatusNames(), "need_pledges, collecting, mailed_off, registered, evaluating, pirated_copy");
}

// A caller may pledge only to a door the bulletin lists as needing pledges.
TEST(DoorRecordTest, OnlyAListedDoorThatNeedsPledgesTakesACallersPledge) {
  struct {
    const char* name;
    uint8_t status;
    bool takes;
  } cases[] = {
      // clang-format off
      {"Door", NeedPledges, true}, {"Door", Collecting, false}, {"Door", Registered, false},
      {"    ", NeedPledges, false}, {"", NeedPledges, false},
      // clang-format on
  };
  // The name is set without padding, so an empty one and one of blanks must both count as
  // unlisted, even where the status alone would allow a pledge.
  for (const auto& c : cases) {
    DoorRecord door{};
    door.Name = TextOf(c.name);
    door.Status = c.status;
    // As an int the status prints as a number; a uint8_t would go out as a character.
    EXPECT_EQ(TakesPledges(door), c.takes) << '"' << c.name << "\" " << int{c.status};
  }
}
