/*
 * Packs the new contents of one or both drive files into a single checksummed byte string, and
 * unpacks such a string only when every check holds. EncodeJournal writes the header, both
 * contents and then a checksum over all of that; it does not test its input, so FitsJournal has to
 * hold first. DecodeJournal works from the magic inwards, each later read relying on sizes already
 * checked, and its result names the first rule broken.
 */
#include "data/journal.h"

#include <algorithm>
#include <array>

namespace {

// Overwrites four bytes in place, lowest first, so the string must already reach `at` + 4: 486
// (0x1E6) becomes E6 01 00 00.
void Put32(std::string& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint32_t Get32(const std::string& in, size_t at) {
  uint32_t value = 0;
  // Without the cast a byte of 0x80 or more could widen as a negative number and set all the
  // higher bits.
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(in[at + static_cast<size_t>(i)]);
  return value;
}

constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    // One step for each bit of the index, so that Crc32 can take a whole byte with a single
    // lookup.
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

constexpr size_t kVersionAt = 8, kFilesAt = 10, kZeroAt = 11, kControlLengthAt = 12, kDoorsLengthAt = 16;
constexpr unsigned kControlBit = 1, kDoorsBit = 2;

}  // namespace

uint32_t Crc32(const unsigned char* bytes, size_t size) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) c = kCrcTable[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Holds the content to the same rules as DecodeJournal holds the header, so what passes here
// encodes to a journal that decodes as Whole.
bool FitsJournal(const JournalContent& content) {
  return (content.hasControl || content.hasDoors) && content.control.size() <= kJournalControlLimit &&
         content.doors.size() <= kJournalDoorsLimit && (content.hasControl || content.control.empty()) &&
         (content.hasDoors || content.doors.empty());
}

std::string EncodeJournal(const JournalContent& content) {
  std::string out(kJournalHeaderSize, '\0');
  out.replace(0, kJournalMagicSize, kJournalMagic, kJournalMagicSize);
  out[kVersionAt] = static_cast<char>(kJournalVersion & 0xFF);
  out[kVersionAt + 1] = static_cast<char>(kJournalVersion >> 8);
  out[kFilesAt] = static_cast<char>((content.hasControl ? kControlBit : 0) | (content.hasDoors ? kDoorsBit : 0));
  Put32(out, kControlLengthAt, static_cast<uint32_t>(content.control.size()));
  Put32(out, kDoorsLengthAt, static_cast<uint32_t>(content.doors.size()));
  out += content.control;
  out += content.doors;
  // Taken before the resize: it is both where the checksum goes and how many bytes it covers.
  size_t at = out.size();
  out.resize(at + kJournalChecksumSize);
  Put32(out, at, Crc32(reinterpret_cast<const unsigned char*>(out.data()), at));
  return out;
}

JournalForm DecodeJournal(const std::string& bytes, JournalContent& content) {
  // Cleared first, so that any form other than Whole leaves the caller with empty content.
  content = JournalContent{};
  // Compares only as many bytes as there are: a file holding just "QVL" agrees with the magic so
  // far and is TooShort, not OtherFormat.
  if (bytes.compare(0, kJournalMagicSize, kJournalMagic, std::min(bytes.size(), kJournalMagicSize)) != 0)
    return JournalForm::OtherFormat;
  if (bytes.size() < kJournalHeaderSize + kJournalChecksumSize) return JournalForm::TooShort;
  unsigned version = static_cast<unsigned char>(bytes[kVersionAt]) |
                     (static_cast<unsigned>(static_cast<unsigned char>(bytes[kVersionAt + 1])) << 8);
  if (version != kJournalVersion) return JournalForm::OtherVersion;
  unsigned files = static_cast<unsigned char>(bytes[kFilesAt]);
  uint32_t controlLength = Get32(bytes, kControlLengthAt), doorsLength = Get32(bytes, kDoorsLengthAt);
  // The limits also bound the sum below to 20 + 486 + 21900 = 22406, so lengths from a damaged
  // header cannot overflow it.
  if (files == 0 || (files & ~(kControlBit | kDoorsBit)) != 0 || bytes[kZeroAt] != '\0' ||
      controlLength > kJournalControlLimit || doorsLength > kJournalDoorsLimit ||
      ((files & kControlBit) == 0 && controlLength != 0) || ((files & kDoorsBit) == 0 && doorsLength != 0))
    return JournalForm::BadHeader;
  size_t end = kJournalHeaderSize + controlLength + doorsLength;
  // An exact match, which also keeps the checksum read at `end` and both substr calls inside the
  // string.
  if (bytes.size() != end + kJournalChecksumSize) return JournalForm::BadSize;
  if (Crc32(reinterpret_cast<const unsigned char*>(bytes.data()), end) != Get32(bytes, end))
    return JournalForm::BadChecksum;
  content.hasControl = (files & kControlBit) != 0;
  content.hasDoors = (files & kDoorsBit) != 0;
  content.control = bytes.substr(kJournalHeaderSize, controlLength);
  content.doors = bytes.substr(kJournalHeaderSize + controlLength, doorsLength);
  return JournalForm::Whole;
}

std::string JournalFormText(JournalForm form) {
  switch (form) {
    case JournalForm::Whole:
      return "it is whole";
    case JournalForm::TooShort:
      return "it is cut short";
    case JournalForm::OtherFormat:
      return "it is not a journal of this qvltool's format (an older qvltool's, or another file)";
    case JournalForm::OtherVersion:
      return "it is a journal of a version this qvltool does not know";
    case JournalForm::BadHeader:
      return "its header is not one an edit writes";
    case JournalForm::BadSize:
      return "its size is not the one its header gives (cut short, or more after it)";
    case JournalForm::BadChecksum:
      return "its checksum does not match";
  }
  return "";
}
