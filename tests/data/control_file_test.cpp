/*
 * Decodes images of the 486-byte control record and checks what lands in the fields, and that
 * encoding gives the same bytes back. A counted field is a length byte followed by its characters;
 * other fields are plain runs of bytes without a length. DecodeControl takes the lengths from the
 * bytes, and NormaliseControl then pads with blanks, so it has to run second. Both accept a set of
 * fields, which limits them to the three a run needs.
 */
#include "data/control_file.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fixtures.h"
#include "support/text_bytes.h"

namespace {

// The decoder is handed a pointer without a size, so `bytes` must hold the whole record.
ControlRecord Load(const std::string& bytes) {
  ControlRecord control{};
  DecodeControl(reinterpret_cast<const unsigned char*>(bytes.data()), control);
  NormaliseControl(control);
  return control;
}

TEST(ControlFileTest, FieldsAreReadAtTheirOffsetsAndPadded) {
  ControlRecord control = Load(ControlFile("C:\\BBS\\GEN", "QVLCOL.ANS", "QVL.ASC"));
  // Ten characters and 30 blanks make the field's width of 40.
  EXPECT_EQ(Str(control.BulletinDir), "C:\\BBS\\GEN" + std::string(30, ' '));
  EXPECT_EQ(Str(control.ColourFileName), "QVLCOL.ANS  ");
  EXPECT_EQ(Str(control.PlainFileName), "QVL.ASC     ");
}

TEST(ControlFileTest, LengthByteDecidesHowMuchIsKept) {
  std::string bytes = ControlFile("", "", "");
  // Length 0 with characters behind it: only blanks.
  bytes.replace(164, 5, "JUNKY");
  // Length above the width: all 12 stored characters.
  PutCountedLength(bytes, 150, 200);
  bytes.replace(151, 12, "ABCDEFGHIJKL");
  // Exactly the width.
  PutCounted(bytes, 109, 40, std::string(40, 'D'));
  // The length 200 has to be cut to 12: taken as it stands, it would run from offset 151 across
  // the next field, whose length byte is at 163.
  ControlRecord control = Load(bytes);
  EXPECT_EQ(Str(control.PlainFileName), std::string(12, ' '));
  EXPECT_EQ(Str(control.ColourFileName), "ABCDEFGHIJKL");
  EXPECT_EQ(Str(control.BulletinDir), std::string(40, 'D'));
}

TEST(ControlFileTest, CaseBlanksAndControlCharactersStayAsStored) {
  // The directory is 14 characters as stored, leading blanks and ESC included, so 26 blanks fill
  // it up to 40.
  ControlRecord control = Load(ControlFile("  bbs\\\x1b[2J gen", "a\tb", "x"));
  EXPECT_EQ(Str(control.BulletinDir), "  bbs\\\x1b[2J gen" + std::string(26, ' '));
  EXPECT_EQ(Str(control.ColourFileName), "a\tb" + std::string(9, ' '));
}

TEST(ControlFileTest, UninterpretedFieldsHaveNoEffectAndOtherBytesStayAsRead) {
  std::string plain = ControlFile("DIR", "C.ANS", "P.ASC");
  std::string noisy = plain;
  // Each of these offsets is the length byte of a counted field, here set to 5 for "NOISE".
  for (int offset : {0, 7, 20, 41, 62, 176, 189, 203, 244, 257, 273, 344, 415}) {
    noisy[static_cast<size_t>(offset)] = '\x05';
    noisy.replace(static_cast<size_t>(offset) + 1, 5, "NOISE");
  }
  noisy.replace(103, 6, "\x01\x02\x03\x04\x05\x06");
  noisy[202] = '\x7f';
  noisy.replace(270, 3, "\xff\xfe\xfd");
  ControlRecord a = Load(plain), b = Load(noisy);
  EXPECT_TRUE(a.BulletinDir == b.BulletinDir);
  EXPECT_TRUE(a.ColourFileName == b.ColourFileName);
  EXPECT_TRUE(a.PlainFileName == b.PlainFileName);
  // Runs without a length byte come through whole and get no padding.
  EXPECT_EQ(Str(b.Bytes103), "\x01\x02\x03\x04\x05\x06");
  EXPECT_EQ(Str(b.Byte202), "\x7f");
  EXPECT_EQ(Str(b.Bytes270), "\xff\xfe\xfd");
  EXPECT_EQ(Str(b.Field0), "NOISE ");
  EXPECT_EQ(Str(b.Field415), "NOISE" + std::string(65, ' '));
}

// A run takes the three fields it reads, padded as ever; the others are
// neither decoded nor padded and stay as they were.
TEST(ControlFileTest, ARunTakesOnlyTheThreeFieldsItReads) {
  std::string bytes = ControlFile("C:\\BBS\\GEN", "QVLCOL.ANS", "QVL.ASC");
  PutCounted(bytes, 0, 6, "NOISE");
  PutCounted(bytes, 415, 70, "NOISE");
  bytes.replace(103, 6, "\x01\x02\x03\x04\x05\x06");
  ControlRecord control{};
  DecodeControl(reinterpret_cast<const unsigned char*>(bytes.data()), control, FieldSet::Interpreted);
  NormaliseControl(control, FieldSet::Interpreted);
  EXPECT_EQ(Str(control.BulletinDir), "C:\\BBS\\GEN" + std::string(30, ' '));
  EXPECT_EQ(Str(control.ColourFileName), "QVLCOL.ANS  ");
  EXPECT_EQ(Str(control.PlainFileName), "QVL.ASC     ");
  // The record started with all lengths at 0, and padding would have raised this one to 6, so 0
  // shows that neither step touched the field.
  EXPECT_EQ(control.Field0.len, 0);
  EXPECT_EQ(control.Bytes103.len, 0);
  EXPECT_EQ(control.Field176.len, 0);
  EXPECT_EQ(control.Field415.len, 0);
}

TEST(ControlFileTest, EncodeWritesEveryFieldBackAtItsOffset) {
  std::string bytes(486, '\0');
  // Bytes less than 256 places apart differ in this pattern, so a field written at a wrong offset
  // shows up.
  for (int i = 0; i < 486; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>(i * 7 + 3);
  // Every length byte within its width, so that decoding keeps every length.
  for (const ControlField& f : kControlFields)
    if (f.kind == FieldKind::CountedText) PutCountedLength(bytes, f.offset, f.width);
  ControlRecord control{};
  DecodeControl(reinterpret_cast<const unsigned char*>(bytes.data()), control);
  std::string again(486, '\0');
  EncodeControl(control, reinterpret_cast<unsigned char*>(again.data()));
  EXPECT_EQ(again, bytes);
}

}  // namespace
