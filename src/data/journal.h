// The journal QVL.JNL of a replace of both drive files: the new QVL.CTL and
// QVL.DAT themselves, so that a replace an edit was stopped in can be
// finished from the journal alone, without a name read from it. A journal is
// written whole before the first file is replaced; one that does not decode
// (cut short, another format, a checksum that fails) was never finished, so
// nothing was replaced.
//
// The layout, little-endian:
//   offset 0, 8 bytes   magic "QVLJNL\r\n"
//   offset 8, 2 bytes   version, 1
//   offset 10, 1 byte   which files it replaces: bit 0 QVL.CTL, bit 1 QVL.DAT
//   offset 11, 1 byte   0
//   offset 12, 4 bytes  the length of the new QVL.CTL (at most 486)
//   offset 16, 4 bytes  the length of the new QVL.DAT (at most 50 records of 438)
//   offset 20           the new QVL.CTL's bytes, then the new QVL.DAT's
//   then 4 bytes        CRC-32 (as zip and PNG have it) of every byte before it
// A file the journal does not replace has length 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr char kJournalMagic[] = "QVLJNL\r\n";
constexpr size_t kJournalMagicSize = 8;
constexpr uint16_t kJournalVersion = 1;
constexpr size_t kJournalHeaderSize = 20;
constexpr size_t kJournalChecksumSize = 4;
constexpr size_t kJournalControlLimit = 486;
constexpr size_t kJournalDoorsLimit = 50 * 438;
// The largest journal an edit writes.
constexpr size_t kJournalLimit = kJournalHeaderSize + kJournalControlLimit + kJournalDoorsLimit + kJournalChecksumSize;

// What a journal replaces, and with what.
struct JournalContent {
  bool hasControl = false;
  bool hasDoors = false;
  std::string control;  // the new QVL.CTL
  std::string doors;    // the new QVL.DAT
};

// Whether `content` fits a journal: each file within its limit, at least one
// of them replaced, a file not replaced empty.
bool FitsJournal(const JournalContent& content);

// The journal's bytes; `content` must fit.
std::string EncodeJournal(const JournalContent& content);

// How a journal's bytes decode.
enum class JournalForm {
  Whole,         // every check holds
  TooShort,      // shorter than a header and checksum
  OtherFormat,   // no magic: not a journal of this format (an older qvltool's text journal, say)
  OtherVersion,  // the magic, but a version this program does not know
  BadHeader,     // no file, an unknown bit, a byte that must be 0, a length past its limit
  BadSize,       // the lengths do not add up to the journal's size (cut short or too long)
  BadChecksum,   // the bytes are not those the checksum was made of
};
JournalForm DecodeJournal(const std::string& bytes, JournalContent& content);

// What a form other than Whole means, for a message: "its checksum does not
// match".
std::string JournalFormText(JournalForm form);

// CRC-32 with the polynomial 0xEDB88320, reflected, started from and ended
// with all bits set (as zip, gzip and PNG use it): "123456789" is 0xCBF43926.
uint32_t Crc32(const unsigned char* bytes, size_t size);
