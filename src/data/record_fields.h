// The fields of a record as one table: where each lies, how wide it is, what
// kind of value it holds, and the name the TOML form of a drive gives it. The
// decoders, the encoders and qvltool's TOML all read the same table.
#pragma once

#include <cstdint>
#include <cstring>

#include "data/coding.h"
#include "text/text.h"

enum class FieldKind : uint8_t {
  CountedText,  // a length byte, then `width` characters
  ByteRun,      // `width` bytes carried as they are
  Number8,      // one unsigned byte
  Number16,     // an unsigned 16-bit number, little-endian
};

// One field of `Record`. A counted text or a byte run is held in memory as a
// Text (a run with all its bytes as characters), a number as a number.
template <typename Record>
struct RecordField {
  const char* key;  // the field's name in a drive's TOML document
  int offset;
  int width;  // characters of a counted text, bytes of a run; 1 or 2 for a number
  FieldKind kind;
  bool interpreted = false;  // the program reads it; the others it carries as they are
  Text Record::*text = nullptr;
  uint8_t Record::*number8 = nullptr;
  uint16_t Record::*number16 = nullptr;
};

// How many bytes the field takes in the record.
template <typename Record>
constexpr int FieldSize(const RecordField<Record>& f) {
  return f.kind == FieldKind::CountedText ? f.width + 1 : f.width;
}

// The field named `key` in `fields`, or null.
template <typename Record, size_t N>
constexpr const RecordField<Record>* FieldNamed(const RecordField<Record> (&fields)[N], const char* key) {
  for (const RecordField<Record>& f : fields)
    if (std::strcmp(f.key, key) == 0) return &f;
  return nullptr;
}

// A counted text or a byte run of the record bytes at `record`, as quovalen
// reads it (a length byte above the width counts as the width).
template <typename Record>
Text FieldText(const unsigned char* record, const RecordField<Record>& f) {
  Text text;
  if (f.kind == FieldKind::CountedText) {
    DecodeCounted(record + f.offset, f.width, text);
  } else {
    text = TextOfBytes(record + f.offset, f.width);
  }
  return text;
}

// A number field of the record bytes at `record`.
template <typename Record>
unsigned FieldNumber(const unsigned char* record, const RecordField<Record>& f) {
  return f.kind == FieldKind::Number16 ? DecodeFixed16(record + f.offset) : record[f.offset];
}

// Stores `value` (cut to the field) into a number field of the record bytes.
template <typename Record>
void SetFieldNumber(unsigned char* record, const RecordField<Record>& f, unsigned value) {
  if (f.kind == FieldKind::Number16) {
    EncodeFixed16(record + f.offset, static_cast<uint16_t>(value));
  } else {
    record[f.offset] = static_cast<unsigned char>(value);
  }
}

// Stores `text` into a counted text (its first `width` characters, the rest
// of the field zero) or a byte run (exactly `width` bytes, missing ones zero).
template <typename Record>
void SetFieldText(unsigned char* record, const RecordField<Record>& f, const Text& text) {
  if (f.kind == FieldKind::CountedText) {
    EncodeCounted(record + f.offset, f.width, text);
  } else {
    std::memset(record + f.offset, 0, static_cast<size_t>(f.width));
    std::memcpy(record + f.offset, text.ch, static_cast<size_t>(text.len < f.width ? text.len : f.width));
  }
}

// Which fields of a record a decoder takes and a normalisation pads: all of
// them, for qvltool, which writes records back whole; or only those the
// program interprets, for a run, which never writes a record and reads nothing
// of the fields it carries along. Those stay as they were.
enum class FieldSet : uint8_t { Whole, Interpreted };

template <typename Record>
constexpr bool InFieldSet(const RecordField<Record>& f, FieldSet set) {
  return set == FieldSet::Whole || f.interpreted;
}

// The fields of `fields` in `set` from the record bytes into `record`.
// Unrolled where it is inlined, so that every offset and width is a constant.
template <typename Record, size_t N>
inline void DecodeFields(const unsigned char* bytes, const RecordField<Record> (&fields)[N], Record& record,
                         FieldSet set = FieldSet::Whole) {
#pragma GCC unroll 32
  for (const RecordField<Record>& f : fields) {
    if (!InFieldSet(f, set)) continue;
    switch (f.kind) {
      case FieldKind::CountedText:
        DecodeCounted(bytes + f.offset, f.width, record.*f.text);
        break;
      case FieldKind::ByteRun:
        (record.*f.text).len = static_cast<uint8_t>(f.width);
        std::memcpy((record.*f.text).ch, bytes + f.offset, static_cast<size_t>(f.width));
        break;
      case FieldKind::Number8:
        record.*f.number8 = bytes[f.offset];
        break;
      case FieldKind::Number16:
        record.*f.number16 = DecodeFixed16(bytes + f.offset);
        break;
    }
  }
}

// The reverse: every field of `record` into the record bytes.
template <typename Record, size_t N>
inline void EncodeFields(const Record& record, const RecordField<Record> (&fields)[N], unsigned char* bytes) {
  for (const RecordField<Record>& f : fields) {
    if (f.kind == FieldKind::CountedText || f.kind == FieldKind::ByteRun) {
      SetFieldText(bytes, f, record.*f.text);
    } else if (f.kind == FieldKind::Number8) {
      SetFieldNumber(bytes, f, record.*f.number8);
    } else {
      SetFieldNumber(bytes, f, record.*f.number16);
    }
  }
}

// Pads every counted text of `record` in `set` with blanks to its width; runs
// and numbers stay as read.
template <typename Record, size_t N>
inline void PadTextFields(const RecordField<Record> (&fields)[N], Record& record, FieldSet set = FieldSet::Whole) {
#pragma GCC unroll 32
  for (const RecordField<Record>& f : fields)
    if (InFieldSet(f, set) && f.kind == FieldKind::CountedText) PadRightInPlace(record.*f.text, f.width, kBlank);
}
