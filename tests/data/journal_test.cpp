// The journal's bytes, written by hand from its layout (the checksums are
// CRC-32 as zip computes it, worked out apart from this code).
#include "data/journal.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

// "QVLJNL\r\n", version 1, both files, QVL.CTL "AB", QVL.DAT "xyz".
const std::string kBoth = "QVLJNL\r\n"s + "\x01\x00"s + "\x03\x00"s + "\x02\x00\x00\x00"s + "\x03\x00\x00\x00"s +
                          "ABxyz" + "\x8e\xe1\x83\x75"s;
// QVL.DAT alone, and empty (a build with no doors writes one).
const std::string kEmptyDoors =
    "QVLJNL\r\n"s + "\x01\x00"s + "\x02\x00"s + "\x00\x00\x00\x00"s + "\x00\x00\x00\x00"s + "\xe9\x9c\x03\x26"s;

TEST(JournalTest, TheChecksumIsZipsCrc32) {
  // The nine digits are the customary check input for CRC-32 and 0xCBF43926 its well-known result,
  // so a wrong polynomial, bit order or final inversion shows here.
  EXPECT_EQ(Crc32(reinterpret_cast<const unsigned char*>("123456789"), 9), 0xCBF43926u);
  // With no bytes to read, the starting value and the final inversion cancel out to 0.
  EXPECT_EQ(Crc32(nullptr, 0), 0u);
}

TEST(JournalTest, EncodesAtItsOffsets) {
  // Numbers are stored low byte first: the file bits at byte 10, the two lengths at 12 and 16, the
  // contents from 20. Here 2 + 3 bytes of content end at 25, and the checksum makes 29.
  EXPECT_EQ(EncodeJournal({true, true, "AB", "xyz"}), kBoth);
  EXPECT_EQ(EncodeJournal({false, true, "", ""}), kEmptyDoors);
  JournalContent content;
  ASSERT_EQ(DecodeJournal(kBoth, content), JournalForm::Whole);
  EXPECT_TRUE(content.hasControl);
  EXPECT_TRUE(content.hasDoors);
  EXPECT_EQ(content.control, "AB");
  EXPECT_EQ(content.doors, "xyz");
  // The same content is decoded into again, so what the first journal left there must be replaced:
  // hasControl goes from true to false.
  ASSERT_EQ(DecodeJournal(kEmptyDoors, content), JournalForm::Whole);
  EXPECT_FALSE(content.hasControl);
  EXPECT_TRUE(content.hasDoors);
  EXPECT_EQ(content.doors, "");
}

TEST(JournalTest, TheLargestJournalAnEditWrites) {
  JournalContent largest{true, true, std::string(486, 'c'), std::string(50 * 438, 'd')};
  ASSERT_TRUE(FitsJournal(largest));
  std::string bytes = EncodeJournal(largest);
  EXPECT_EQ(bytes.size(), 20u + 486 + 21900 + 4);
  // 20 bytes of header, 486 + 21900 of contents and 4 of checksum come to 22410, so the limit must
  // move with the layout and the record sizes.
  EXPECT_EQ(bytes.size(), kJournalLimit);
  JournalContent back;
  ASSERT_EQ(DecodeJournal(bytes, back), JournalForm::Whole);
  EXPECT_EQ(back.control, largest.control);
  EXPECT_EQ(back.doors, largest.doors);

  const struct {
    const char* name;
    JournalContent content;
  } misfits[] = {
      {"a QVL.CTL longer than its record", {true, true, std::string(487, 'c'), ""}},
      {"a QVL.DAT longer than 50 records", {true, true, "", std::string(21901, 'd')}},
      {"no file", {false, false, "", ""}},
      {"bytes for a file it does not replace", {false, true, "AB", ""}},
  };
  // The first two are one byte past a limit. The others break the tie between flags and contents:
  // at least one file is set, and a file not set has no bytes.
  for (const auto& m : misfits) {
    SCOPED_TRACE(m.name);
    EXPECT_FALSE(FitsJournal(m.content));
  }
}

// Each way a journal fails, its checksum made right again where the fault is
// in the header, so that the check that finds it is the one named.
TEST(JournalTest, WhatFailsAndWhy) {
  auto withChecksum = [](std::string bytes) {
    // The checksum covers what stands before its own four bytes, here bytes 0 to 24 of 29. The
    // text must have at least 4 bytes, or the subtraction wraps.
    size_t end = bytes.size() - 4;
    uint32_t crc = Crc32(reinterpret_cast<const unsigned char*>(bytes.data()), end);
    // Low byte first, as the journal keeps it: 0x7583E18E becomes 8E E1 83 75.
    for (int i = 0; i < 4; ++i) bytes[end + static_cast<size_t>(i)] = static_cast<char>((crc >> (8 * i)) & 0xFF);
    return bytes;
  };
  auto changed = [](size_t at, char to) {
    std::string bytes = kBoth;
    bytes[at] = to;
    return bytes;
  };
  const std::string oldFormat = "/bbs/drive/QVL.DAT.backup\t/bbs/drive/QVL.DAT\t\n";
  // Cases with a stale checksum show that the magic and the size are judged before it. Byte 13 set
  // to 2 turns the length 2 into 0x0202 = 514, past 486; byte 19 set to 1 turns 3 into 16777219,
  // past 21900.
  const struct {
    const char* name;
    std::string bytes;
    JournalForm form;
  } cases[] = {
      {"empty", "", JournalForm::TooShort},
      {"the magic alone", "QVLJNL\r\n", JournalForm::TooShort},
      {"an older qvltool's journal of paths", oldFormat, JournalForm::OtherFormat},
      {"the magic's last byte", changed(7, '\r'), JournalForm::OtherFormat},
      {"version 2", withChecksum(changed(8, '\x02')), JournalForm::OtherVersion},
      {"version 0x0101", withChecksum(changed(9, '\x01')), JournalForm::OtherVersion},
      {"no file", withChecksum(changed(10, '\x00')), JournalForm::BadHeader},
      {"an unknown file bit", withChecksum(changed(10, '\x07')), JournalForm::BadHeader},
      {"the zero byte", withChecksum(changed(11, '\x01')), JournalForm::BadHeader},
      {"bytes for QVL.CTL it does not replace", withChecksum(changed(10, '\x02')), JournalForm::BadHeader},
      {"a QVL.CTL longer than its record", withChecksum(changed(13, '\x02')), JournalForm::BadHeader},
      {"a QVL.DAT longer than 50 records", withChecksum(changed(19, '\x01')), JournalForm::BadHeader},
      {"cut short by a byte", kBoth.substr(0, kBoth.size() - 1), JournalForm::BadSize},
      {"cut in the middle", kBoth.substr(0, 26), JournalForm::BadSize},
      {"a byte after it", kBoth + "\n", JournalForm::BadSize},
      {"a byte of QVL.DAT", changed(22, 'X'), JournalForm::BadChecksum},
      {"a byte of the checksum", changed(kBoth.size() - 1, 'v'), JournalForm::BadChecksum},
      {"a length one byte shorter", withChecksum(changed(16, '\x02')).substr(0, kBoth.size()), JournalForm::BadSize},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Filled beforehand, so that a decode that fails without emptying the content is caught.
    JournalContent content{true, true, "left", "over"};
    EXPECT_EQ(DecodeJournal(c.bytes, content), c.form);
    EXPECT_FALSE(content.hasControl);
    EXPECT_FALSE(content.hasDoors);
    EXPECT_TRUE(content.control.empty() && content.doors.empty());
    EXPECT_FALSE(JournalFormText(c.form).empty());
  }
}

}  // namespace
