// The control file QVL.CTL: one record of 486 bytes that names where the
// bulletins go and what they are called.
#pragma once

#include <cstdint>

#include "data/record_fields.h"
#include "text/text.h"

constexpr int kControlRecordSize = 486;

// The control record in memory. The fields named FieldNNN and BytesNNN (by
// their offset) are carried along but mean nothing to this program (quovalen
// does not even decode them); a run of bytes is held with all its bytes as the
// characters of a Text.
struct ControlRecord {
  Text Field0;          // width 6
  Text Field7;          // width 12
  Text Field20;         // width 20
  Text Field41;         // width 20
  Text Field62;         // width 40
  Text Bytes103;        // 6 bytes
  Text BulletinDir;     // width 40: the directory of both bulletins
  Text ColourFileName;  // width 12
  Text PlainFileName;   // width 12
  Text Field176;        // width 12
  Text Field189;        // width 12
  Text Byte202;         // 1 byte
  Text Field203;        // width 40
  Text Field244;        // width 12
  Text Field257;        // width 12
  Text Bytes270;        // 3 bytes
  Text Field273;        // width 70
  Text Field344;        // width 70
  Text Field415;        // width 70
};

using ControlField = RecordField<ControlRecord>;

// Every field of the record, in record order: sixteen counted texts and three
// runs of bytes, ending exactly at byte 486.
inline constexpr ControlField kControlFields[] = {
    // clang-format off
    {.key = "text_0", .offset = 0, .width = 6, .kind = FieldKind::CountedText, .text = &ControlRecord::Field0},
    {.key = "text_7", .offset = 7, .width = 12, .kind = FieldKind::CountedText, .text = &ControlRecord::Field7},
    {.key = "text_20", .offset = 20, .width = 20, .kind = FieldKind::CountedText, .text = &ControlRecord::Field20},
    {.key = "text_41", .offset = 41, .width = 20, .kind = FieldKind::CountedText, .text = &ControlRecord::Field41},
    {.key = "text_62", .offset = 62, .width = 40, .kind = FieldKind::CountedText, .text = &ControlRecord::Field62},
    {.key = "bytes_103", .offset = 103, .width = 6, .kind = FieldKind::ByteRun, .text = &ControlRecord::Bytes103},
    {.key = "bulletin_dir", .offset = 109, .width = 40, .kind = FieldKind::CountedText,
     .interpreted = true, .text = &ControlRecord::BulletinDir},
    {.key = "colour_file", .offset = 150, .width = 12, .kind = FieldKind::CountedText,
     .interpreted = true, .text = &ControlRecord::ColourFileName},
    {.key = "plain_file", .offset = 163, .width = 12, .kind = FieldKind::CountedText,
     .interpreted = true, .text = &ControlRecord::PlainFileName},
    {.key = "text_176", .offset = 176, .width = 12, .kind = FieldKind::CountedText, .text = &ControlRecord::Field176},
    {.key = "text_189", .offset = 189, .width = 12, .kind = FieldKind::CountedText, .text = &ControlRecord::Field189},
    {.key = "byte_202", .offset = 202, .width = 1, .kind = FieldKind::ByteRun, .text = &ControlRecord::Byte202},
    {.key = "text_203", .offset = 203, .width = 40, .kind = FieldKind::CountedText, .text = &ControlRecord::Field203},
    {.key = "text_244", .offset = 244, .width = 12, .kind = FieldKind::CountedText, .text = &ControlRecord::Field244},
    {.key = "text_257", .offset = 257, .width = 12, .kind = FieldKind::CountedText, .text = &ControlRecord::Field257},
    {.key = "bytes_270", .offset = 270, .width = 3, .kind = FieldKind::ByteRun, .text = &ControlRecord::Bytes270},
    {.key = "text_273", .offset = 273, .width = 70, .kind = FieldKind::CountedText, .text = &ControlRecord::Field273},
    {.key = "text_344", .offset = 344, .width = 70, .kind = FieldKind::CountedText, .text = &ControlRecord::Field344},
    {.key = "text_415", .offset = 415, .width = 70, .kind = FieldKind::CountedText, .text = &ControlRecord::Field415},
    // clang-format on
};

// The record's bytes, every field at its offset (the fields of `set`).
void DecodeControl(const unsigned char* bytes, ControlRecord& control, FieldSet set = FieldSet::Whole);
void EncodeControl(const ControlRecord& control, unsigned char* bytes);

// Pads every text field (of `set`) with blanks to its width; the other bytes
// stay as read.
void NormaliseControl(ControlRecord& control, FieldSet set = FieldSet::Whole);
