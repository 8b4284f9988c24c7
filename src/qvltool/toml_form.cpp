/*
 * Converts a pledge drive between its two binary files and one editable TOML document. Dumping
 * encodes each record and prints its fields; parsing fills zeroed record buffers from the
 * document's tables and decodes them into a Drive, which the byte writers turn into file contents.
 * Both directions walk the same field tables, so they agree on each key, offset, width and kind.
 * Faults in a document are gathered in a list with their lines, so a caller must look at that list
 * before using the Drive. Parsing also notes which keys were given, and the check for dropped data
 * compares an old drive with them.
 */
#include "qvltool/toml_form.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "bulletin/bulletin_writer.h"
#include "data/status_names.h"
#include "drive/run_files.h"
#include "platform/dos_path.h"
#include "text/counted.h"
#include "text/cp437_text.h"
#include "text/text_string.h"

namespace {

// Gives back the text with its quotes, ready to stand after "key = ". C:\BBS comes out as
// 'C:\BBS'; a text with both a backslash and a single quote takes the double-quoted form, where
// each backslash and double quote gets a backslash before it.
std::string TomlString(const std::string& bytes) {
  std::string utf8 = Cp437ToUtf8(bytes);
  // A DOS path reads as it is between single quotes (a literal string), which
  // take any character but the quote itself and NUL.
  if (utf8.find('\\') != std::string::npos && utf8.find('\'') == std::string::npos &&
      utf8.find('\0') == std::string::npos)
    return "'" + utf8 + "'";
  std::string out = "\"";
  for (char c : utf8) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\0') {
      out += "\\u0000";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Hex(const unsigned char* bytes, int size) {
  std::string out;
  // Two digits and the NUL that snprintf writes after them.
  char digits[3];
  for (int i = 0; i < size; ++i) {
    std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
    out += digits;
  }
  return out;
}

// One field as a TOML line: a counted text as a string, a run of bytes in
// hexadecimal, a status by its name where it has one, a number as it is.
template <typename Record>
void DumpField(std::string& out, const unsigned char* record, const RecordField<Record>& f) {
  out += std::string(f.key) + " = ";
  if (f.kind == FieldKind::CountedText) {
    out += TomlString(StringOf(FieldText(record, f)));
  } else if (f.kind == FieldKind::ByteRun) {
    // A run goes out at its full width, zeros included, because ReadRun takes nothing but exactly
    // two digits for each byte.
    out += "\"" + Hex(record + f.offset, f.width) + "\"";
  } else if (&f == static_cast<const void*>(&kStatusField) && StatusName(FieldNumber(record, f)) != nullptr) {
    // The address tells the status from the other fields, through void pointers because the
    // template also serves the control record, whose field type differs. A status without a name
    // falls through to its number, which ReadNumber takes back, so an odd value is not lost in the
    // dump.
    out += std::string("\"") + StatusName(FieldNumber(record, f)) + "\"";
  } else {
    out += std::to_string(FieldNumber(record, f));
  }
  out += "\n";
}

// A record's fields in the order a document shows them: those the program
// reads, then the other texts, then the runs of bytes, each in record order.
template <typename Record, size_t N>
void DumpFields(std::string& out, const unsigned char* record, const RecordField<Record> (&fields)[N]) {
  // The three conditions do not overlap and together cover the whole table, so a field is written
  // exactly once.
  for (const auto& f : fields)
    if (f.interpreted) DumpField(out, record, f);
  for (const auto& f : fields)
    if (!f.interpreted && f.kind == FieldKind::CountedText) DumpField(out, record, f);
  for (const auto& f : fields)
    if (!f.interpreted && f.kind != FieldKind::CountedText) DumpField(out, record, f);
}

// What the bulletin shows for a loaded, normalised slot.
std::string BulletinComment(const DoorRecord& door) {
  // The leading # makes the line a TOML comment: ParseToml ignores it, and editing it changes
  // nothing in the drive.
  if (!IsListed(door)) return "# bulletin: not listed (blank name)\n";
  std::string status = StatusShown(door.Status);
  unsigned paid = PaidShown(door);
  std::string comment = "# bulletin: " + status + "; cost $" + std::to_string(door.Cost) + ", pledged $" +
                        std::to_string(door.Pledged) + ", paid $" + std::to_string(paid);
  // For a registered door the amount shown can differ from the stored Paid, which the dump prints
  // further down as a field; the note explains why the two disagree.
  if (door.Status == Registered && paid != door.Paid) comment += " (its cost)";
  return comment + "\n";
}

// Collects "source:line: message" texts.
struct Errors {
  // Both members are references, so the name and the list must outlive this object. That is also
  // why the const Add functions can append to the list.
  const std::string& source;
  std::vector<std::string>& list;
  void Add(const toml::node& node, const std::string& message) const { Add(node.source().begin.line, message); }
  void Add(uint32_t line, const std::string& message) const {
    list.push_back(source + ":" + std::to_string(line) + ": " + message);
  }
};

// Compares addresses, not keys, so `f` must be the element of the field table itself; a copy of it
// would never match.
template <typename Record>
bool IsStatusField(const RecordField<Record>& f) {
  return static_cast<const void*>(&f) == &kStatusField;
}

// A key left out stores an empty text. A faulty value is reported and returns before anything is
// stored, so the record keeps the zeros it began with and the reading goes on to the next field.
template <typename Record>
void ReadText(const toml::table& table, const RecordField<Record>& f, unsigned char* record, const Errors& errors) {
  const toml::node* node = table.get(f.key);
  std::string bytes;
  if (node != nullptr) {
    const auto* value = node->as_string();
    if (value == nullptr) {
      errors.Add(*node, std::string(f.key) + " must be a string");
      return;
    }
    std::optional<std::string> cp437 = Utf8ToCp437(value->get());
    if (!cp437) {
      errors.Add(*node, std::string(f.key) + ": " + Cp437Problem(value->get()));
      return;
    }
    // The width is checked after the conversion, when one character is one byte. An accented
    // letter that takes two bytes in UTF-8 counts once here, as it does in the record.
    if (static_cast<int>(cp437->size()) > f.width) {
      errors.Add(*node, std::string(f.key) + " is " + std::to_string(cp437->size()) + " characters; the field holds " +
                            std::to_string(f.width));
      return;
    }
    bytes = *cp437;
  }
  SetFieldText(record, f, TextOfBytes(bytes.data(), static_cast<int>(bytes.size())));
}

// The digits must fill the run exactly: a field 4 bytes wide needs 8 of them, and a shorter string
// is refused rather than padded.
template <typename Record>
void ReadRun(const toml::table& table, const RecordField<Record>& f, unsigned char* record, const Errors& errors) {
  const toml::node* node = table.get(f.key);
  if (node == nullptr) return;  // zeros
  const auto* value = node->as_string();
  std::string hex = value != nullptr ? value->get() : "";
  bool ok = value != nullptr && hex.size() == static_cast<size_t>(f.width) * 2 &&
            hex.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
  if (!ok) {
    errors.Add(*node, std::string(f.key) + " must be " + std::to_string(f.width * 2) + " hexadecimal digits");
    return;
  }
  // Two digits make one byte, so "0aff" stores 0x0A and then 0xFF. The check above lets only
  // hexadecimal digits reach stoi, which would throw on a pair that does not begin with a number.
  for (int i = 0; i < f.width; ++i)
    record[f.offset + i] =
        static_cast<unsigned char>(std::stoi(hex.substr(static_cast<size_t>(i) * 2, 2), nullptr, 16));
}

// Gives no value both for a key left out and for a bad one; only the error list tells them apart.
// A missing key has no node to take a line from, so a required one is reported on the line of its
// table.
std::optional<int64_t> ReadInteger(const toml::table& table, const char* key, int64_t low, int64_t high,
                                   const Errors& errors, bool required, uint32_t tableLine) {
  const toml::node* node = table.get(key);
  if (node == nullptr) {
    if (required) errors.Add(tableLine, std::string("a door needs ") + key);
    return std::nullopt;
  }
  const auto* value = node->as_integer();
  if (value == nullptr || value->get() < low || value->get() > high) {
    errors.Add(*node, std::string(key) + " must be a whole number from " + std::to_string(low) + " to " +
                          std::to_string(high));
    return std::nullopt;
  }
  return value->get();
}

// A number field: an amount from 0 to 65535; the status also by its name.
template <typename Record>
void ReadNumber(const toml::table& table, const RecordField<Record>& f, unsigned char* record, const Errors& errors,
                uint32_t tableLine) {
  const toml::node* node = table.get(f.key);
  // Only the status may be a string. A string in another number field goes on to ReadInteger,
  // which reports it as not being a whole number.
  if (IsStatusField(f) && node != nullptr && node->as_string() != nullptr) {
    const std::string& name = node->as_string()->get();
    int number = StatusNumber(name);
    if (number >= 0) {
      SetFieldNumber(record, f, static_cast<unsigned>(number));
    } else {
      errors.Add(*node, "status \"" + name + "\" is none of " + StatusNames());
    }
    return;
  }
  // The limit follows the field's size, so a value that passes also fits: 300 is taken for a
  // 16-bit field and refused for an 8-bit one.
  int64_t largest = f.kind == FieldKind::Number16 ? kLargestAmount : 255;
  if (auto v = ReadInteger(table, f.key, 0, largest, errors, false, tableLine))
    SetFieldNumber(record, f, static_cast<unsigned>(*v));
}

// Every field of a record from its table in the document: the texts, the runs
// of bytes, then the numbers, each in record order. A field left out is zero.
template <typename Record, size_t N>
void ReadFields(const toml::table& table, const RecordField<Record> (&fields)[N], unsigned char* record,
                const Errors& errors, uint32_t tableLine) {
  // The order of the passes decides the order in which a record's faults are listed.
  for (const auto& f : fields)
    if (f.kind == FieldKind::CountedText) ReadText(table, f, record, errors);
  for (const auto& f : fields)
    if (f.kind == FieldKind::ByteRun) ReadRun(table, f, record, errors);
  for (const auto& f : fields)
    if (f.kind == FieldKind::Number16) ReadNumber(table, f, record, errors, tableLine);
  for (const auto& f : fields)
    if (f.kind == FieldKind::Number8) ReadNumber(table, f, record, errors, tableLine);
}

// Without this check a misspelt key would pass unnoticed, since a field whose key is absent simply
// stays zero. The comparison is case-sensitive, and each unknown key gets an error of its own.
void RejectUnknownKeys(const toml::table& table, const std::set<std::string>& known, const Errors& errors,
                       const char* where) {
  for (const auto& [key, node] : table)
    if (!known.count(std::string(key.str())))
      errors.Add(node, "unknown key " + std::string(key.str()) + " in " + where);
}

// `more` holds the keys a table may have that are not fields of its record, such as a door's slot.
template <typename Record, size_t N>
std::set<std::string> KnownKeys(const RecordField<Record> (&fields)[N], std::initializer_list<const char*> more) {
  std::set<std::string> known(more.begin(), more.end());
  for (const auto& f : fields) known.insert(f.key);
  return known;
}

// Where a document stops being UTF-8: the offset of the first byte that
// starts no valid sequence (overlong forms and surrogates are not UTF-8), or
// npos when it is UTF-8 throughout.
size_t FirstNonUtf8(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length of the sequence. 0x80 to 0xBF can only continue one, 0xC0 and
    // 0xC1 could only begin overlong forms, and anything above 0xF4 lies beyond U+10FFFF, so these
    // give 0.
    size_t n = c < 0x80                   ? 1
               : (c >= 0xC2 && c <= 0xDF) ? 2
               : (c >= 0xE0 && c <= 0xEF) ? 3
               : (c >= 0xF0 && c <= 0xF4) ? 4
                                          : 0;
    // A sequence that the end of the text cuts short counts as bad at its first byte, and the loop
    // below can then read its n bytes without passing the end.
    if (n == 0 || i + n > text.size()) return i;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return i;
    // At the last byte this falls back to that byte itself, to stay inside the text. Only
    // single-byte characters get here that way, and the tests below look at longer ones.
    unsigned char second = static_cast<unsigned char>(text[i + 1 < text.size() ? i + 1 : i]);
    // Some lead bytes narrow the range of the second. E0 9F BF would be an overlong U+07FF, ED A0
    // 80 the surrogate U+D800, and F4 90 80 80 would be U+110000, past the last code point.
    if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second > 0x9F) || (c == 0xF0 && second < 0x90) ||
        (c == 0xF4 && second > 0x8F))
      return i;
    i += n;
  }
  return std::string::npos;
}

// A document that is not UTF-8, named with where and what to do: an editor
// that saved it in its own code page ("ANSI" in Notepad) or as UTF-16.
bool RefuseNonUtf8(const std::string& text, const Errors& errors) {
  // Looked for first, because FE and FF are not UTF-8 either: the general check would stop at the
  // first byte and blame the editor's code page.
  if (text.size() >= 2 && ((text[0] == '\xFF' && text[1] == '\xFE') || (text[0] == '\xFE' && text[1] == '\xFF'))) {
    errors.Add(1,
               "the document is UTF-16 (saved as \"Unicode\"), not UTF-8; save it as UTF-8 (in Notepad: File, "
               "Save As, Encoding UTF-8)");
    return true;
  }
  size_t at = FirstNonUtf8(text);
  if (at == std::string::npos) return false;
  size_t lineStart = text.rfind('\n', at == 0 ? 0 : at - 1);
  lineStart = lineStart == std::string::npos || at == 0 ? 0 : lineStart + 1;
  uint32_t line = 1;
  for (size_t i = 0; i < lineStart; ++i) line += text[i] == '\n' ? 1 : 0;
  char byte[8];
  std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(text[at]));
  errors.Add(line, std::string("the document is not UTF-8 (byte ") + byte + " in column " +
                       std::to_string(at - lineStart + 1) +
                       "): it was likely saved in the editor's own code page (\"ANSI\" in Notepad); save it as "
                       "UTF-8 (in Notepad: File, Save As, Encoding UTF-8)");
  return true;
}

// toml++ names a string without its closing quote by what it met instead (a
// line's end, the end of the file). Finds the first string of `text` that is
// not closed where toml++ stopped (on `errorLine`, or at the end for a
// multi-line one) and says so, with the line and column where it begins.
bool SayUnclosedString(const std::string& text, uint32_t errorLine, bool atEnd, const Errors& errors) {
  // Walks the document with just enough TOML to know what is inside a string. True means that the
  // error has been added and the caller must not add its own; false leaves the caller with the
  // message of toml++.
  uint32_t line = 1, column = 1;
  size_t i = 0;
  auto step = [&] {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      ++column;  // a character, not a continuation byte
    }
    ++i;
  };
  while (i < text.size()) {
    const char c = text[i];
    // Comments are skipped whole, or the apostrophe in a word such as "don't" would count as the
    // start of a string.
    if (c == '#') {
      while (i < text.size() && text[i] != '\n') step();
      continue;
    }
    if (c != '"' && c != '\'') {
      step();
      continue;
    }
    const uint32_t startLine = line, startColumn = column;
    // Three equal quotes open a multi-line string, which needs three to close it. An empty string
    // "" has only two, so it opens with one quote and closes at once with the next.
    const std::string close(text.compare(i, 3, std::string(3, c)) == 0 ? 3 : 1, c);
    const bool multi = close.size() == 3;
    for (size_t n = 0; n < close.size(); ++n) step();
    bool closed = false;
    while (i < text.size()) {
      // A one-line string cannot go past its line, so the line's end shows that it is not closed.
      // CR is tested too, for lines that end in CR LF.
      if (!multi && (text[i] == '\n' || text[i] == '\r')) break;
      // Stepping over the pair keeps \" from closing the string. This holds between double quotes
      // only: in 'C:\BBS\' the last backslash is a plain character and the quote after it closes.
      // A backslash before a newline is not paired, so the test above still sees the newline.
      if (c == '"' && text[i] == '\\' && i + 1 < text.size() && text[i + 1] != '\n') {
        step();
        step();
        continue;
      }
      if (text.compare(i, close.size(), close) == 0) {
        // A multi-line string may end in up to two more quotes of its own.
        while (multi && i + 3 < text.size() && text[i + 3] == c) step();
        for (size_t n = 0; n < close.size(); ++n) step();
        closed = true;
        break;
      }
      step();
    }
    if (closed) continue;
    // An unclosed string explains the error only if it is where toml++ stopped: at the end of the
    // file for a multi-line one, on the same line for the other kind. Elsewhere the cause is
    // something else, and the message of toml++ stands.
    if (multi ? !atEnd : startLine != errorLine) return false;
    errors.Add(startLine, "the string that begins in column " + std::to_string(startColumn) + " is not closed: a `" +
                              close + "` is missing");
    return true;
  }
  return false;
}

}  // namespace

namespace {

// Warns of each counted text whose length byte is above its width.
template <typename Record, size_t N>
void WarnLongLengths(const unsigned char* record, const RecordField<Record> (&fields)[N], const std::string& where,
                     std::vector<std::string>& warnings) {
  for (const auto& f : fields)
    if (f.kind == FieldKind::CountedText && record[f.offset] > f.width)
      warnings.push_back(where + " " + f.key + ": length " + std::to_string(record[f.offset]) +
                         " is more than its width; shown as quovalen reads it, " + std::to_string(f.width) +
                         " characters");
}

}  // namespace

// Whatever is wrong with the files becomes a warning, and a Drive comes back all the same.
// `doorFileSize` is the size of the file, while `doorBytes` may hold less of it: the warnings go
// by the first, the decoding by what is in hand.
Drive ReadDrive(const std::string& controlBytes, const std::string& doorBytes, uint64_t doorFileSize,
                std::vector<std::string>& warnings) {
  Drive drive{};
  unsigned char control[kControlRecordSize] = {};
  if (controlBytes.size() < static_cast<size_t>(kControlRecordSize))
    warnings.push_back("QVL.CTL is " + Counted(controlBytes.size(), "byte", "bytes") +
                       ", less than one record: quovalen stops on it with error 100");
  // Copies no more than a record and no more than there is; what a short file lacks stays zero.
  std::memcpy(control, controlBytes.data(), std::min(controlBytes.size(), sizeof control));
  WarnLongLengths(control, kControlFields, "QVL.CTL", warnings);
  DecodeControl(control, drive.control);

  uint64_t whole = doorFileSize / kDoorRecordSize;
  if (doorFileSize == 0) warnings.push_back("QVL.DAT is empty: quovalen stops on it with error 100");
  // A part of a record after the 50th counts as more than 50 records, not as a file that ends
  // inside record 51, since the reading stops before it.
  if (whole > static_cast<uint64_t>(kDoorSlots) ||
      (whole == static_cast<uint64_t>(kDoorSlots) && doorFileSize % kDoorRecordSize != 0)) {
    warnings.push_back("QVL.DAT holds more than 50 records: quovalen reads only the first 50");
    whole = kDoorSlots;
  } else if (doorFileSize % kDoorRecordSize != 0) {
    warnings.push_back("QVL.DAT ends inside record " + std::to_string(whole + 1) +
                       ": quovalen stops on it with error 100");
  }
  // Keeps the loop inside the bytes in hand. The division drops a partial record at the end, so
  // only whole ones are decoded.
  whole = std::min<uint64_t>(whole, doorBytes.size() / kDoorRecordSize);
  for (size_t n = 0; n < whole; ++n) {
    const auto* record =
        reinterpret_cast<const unsigned char*>(doorBytes.data()) + DoorRecordOffset(static_cast<int>(n + 1));
    WarnLongLengths(record, kDoorFields, "QVL.DAT slot " + std::to_string(n + 1), warnings);
    // Slots count from 1, and a blank record becomes a door as well, so that it appears in the
    // dump.
    DriveDoor door{static_cast<int>(n + 1), {}};
    DecodeDoor(record, door.record);
    drive.doors.push_back(door);
  }
  return drive;
}

std::string ControlBytes(const Drive& drive) {
  std::string bytes(kControlRecordSize, '\0');
  EncodeControl(drive.control, reinterpret_cast<unsigned char*>(bytes.data()));
  return bytes;
}

// The highest slot sets the size, and slots between that have no door stay zero: doors in slots 1
// and 4 give four records, the second and third all zeros. A drive without doors gives an empty
// string. Slots must be 1 or higher, as they place the record.
std::string DoorBytes(const Drive& drive) {
  int slots = 0;
  for (const DriveDoor& door : drive.doors) slots = std::max(slots, door.slot);
  std::string bytes(static_cast<size_t>(slots) * kDoorRecordSize, '\0');
  for (const DriveDoor& door : drive.doors)
    EncodeDoor(door.record, reinterpret_cast<unsigned char*>(bytes.data()) + DoorRecordOffset(door.slot));
  return bytes;
}

std::string DumpToml(const Drive& drive) {
  std::string out =
      "# A pledge drive: QVL.CTL as [control], each record of QVL.DAT as a [[door]].\n"
      "# Texts are code page 437 shown as UTF-8; fields quovalen does not use are\n"
      "# kept by their offset in the record, byte runs in hexadecimal.\n\n[control]\n";
  std::string control = ControlBytes(drive);
  DumpFields(out, reinterpret_cast<const unsigned char*>(control.data()), kControlFields);

  // What the bulletin shows comes from the slots as quovalen loads them.
  auto table = std::make_unique<DoorTable>();
  // Slots must lie between 1 and the size of the table, because they index it directly.
  for (const DriveDoor& door : drive.doors) table->Slot[door.slot - 1] = door.record;
  NormaliseDoors(*table);
  for (const DriveDoor& door : drive.doors) {
    std::string record(kDoorRecordSize, '\0');
    auto* r = reinterpret_cast<unsigned char*>(record.data());
    EncodeDoor(door.record, r);
    out += "\n";
    // The comment comes from the normalised copy and the fields from the drive's own record, so
    // normalising does not alter the values that are dumped.
    out += BulletinComment(table->Slot[door.slot - 1]);
    out += "[[door]]\nslot = " + std::to_string(door.slot) + "\n";
    DumpFields(out, r, kDoorFields);
  }
  return out;
}

// Goes on after most faults so that one run lists as many as it can. It stops early only where
// nothing further can be read: text that is not UTF-8, text that does not parse, or a `door` of
// the wrong kind. `given` may be null; otherwise it receives names such as "control.KEY" and
// "door.3.KEY", the form DroppedFields looks up.
Drive ParseToml(const std::string& text, const std::string& source, std::vector<std::string>& list,
                std::set<std::string>* given) {
  Drive drive{};
  Errors errors{source, list};
  if (RefuseNonUtf8(text, errors)) return drive;
  toml::table root;
  try {
    root = toml::parse(text, source);
  } catch (const toml::parse_error& e) {
    std::string message(e.description());
    if (SayUnclosedString(text, e.source().begin.line, message.find("end-of-file") != std::string::npos, errors))
      return drive;
    // A DOS path in double quotes is the likeliest cause: its backslashes are escapes there.
    if (message.find("escape sequence") != std::string::npos)
      message += "; use single quotes for a DOS path: 'C:\\BBS\\GEN'";
    errors.Add(e.source().begin.line, message);
    return drive;
  }
  RejectUnknownKeys(root, {"control", "door"}, errors, "the document");

  unsigned char control[kControlRecordSize] = {};
  const toml::node* controlNode = root.get("control");
  if (controlNode == nullptr || !controlNode->is_table()) {
    // The doors are still read after this, over a control record of zeros, so their faults show up
    // in the same run.
    errors.Add(controlNode ? controlNode->source().begin.line : 1, "the document needs a [control] table");
  } else {
    const toml::table& table = *controlNode->as_table();
    RejectUnknownKeys(table, KnownKeys(kControlFields, {}), errors, "[control]");
    if (given != nullptr)
      for (const auto& [key, node] : table) given->insert("control." + std::string(key.str()));
    ReadFields(table, kControlFields, control, errors, table.source().begin.line);
  }
  DecodeControl(control, drive.control);
  if (BulletinsShareAFile(drive.control)) {
    // Named where the second name is given, the one that would overwrite.
    const toml::node* plain = nullptr;
    // The key is found through the record member it fills, so it is not spelled a second time
    // here.
    for (const auto& f : kControlFields)
      if (f.text == &ControlRecord::PlainFileName) plain = controlNode->as_table()->get(f.key);
    errors.Add(plain != nullptr ? plain->source().begin.line : controlNode->source().begin.line, kBulletinsShareAFile);
  }

  const toml::node* doorsNode = root.get("door");
  if (doorsNode == nullptr) return drive;
  const toml::array* doors = doorsNode->as_array();
  // This test is what lets the loop below use as_table() without checking for null.
  if (doors == nullptr || !doors->is_array_of_tables()) {
    errors.Add(*doorsNode, "door must be an array of tables: [[door]]");
    return drive;
  }
  if (doors->size() > static_cast<size_t>(kDoorSlots))
    errors.Add(*doorsNode, "at most 50 doors, not " + std::to_string(doors->size()));
  std::map<int64_t, uint32_t> slotLines;
  const auto known = KnownKeys(kDoorFields, {"slot"});
  for (const toml::node& node : *doors) {
    const toml::table& table = *node.as_table();
    uint32_t line = table.source().begin.line;
    RejectUnknownKeys(table, known, errors, "[[door]]");
    std::optional<int64_t> slot = ReadInteger(table, "slot", 1, kDoorSlots, errors, true, line);
    if (slot) {
      // emplace leaves an existing entry alone, so a slot given three times is reported twice,
      // both times with the line of the first.
      auto [it, fresh] = slotLines.emplace(*slot, table.get("slot")->source().begin.line);
      if (!fresh)
        errors.Add(*table.get("slot"), "slot " + std::to_string(*slot) + " is given again (first on line " +
                                           std::to_string(it->second) + ")");
    }
    // The door's own "slot" key goes in too, as "door.3.slot"; DroppedFields takes that name as
    // the sign that the document has the door.
    if (slot && given != nullptr)
      for (const auto& [key, node] : table)
        given->insert("door." + std::to_string(*slot) + "." + std::string(key.str()));
    unsigned char record[kDoorRecordSize] = {};
    // Read even when the slot is missing or wrong, so that the faults in the other fields are
    // reported too; such a door is not added to the drive.
    ReadFields(table, kDoorFields, record, errors, line);
    if (slot) {
      DriveDoor door{static_cast<int>(*slot), {}};
      DecodeDoor(record, door.record);
      drive.doors.push_back(door);
    }
  }
  // The document may give its doors in any order; the drive holds them by slot.
  std::sort(drive.doors.begin(), drive.doors.end(),
            [](const DriveDoor& a, const DriveDoor& b) { return a.slot < b.slot; });
  return drive;
}

namespace {

// The warnings for one record's fields that hold data but are not given: the
// texts, the runs of bytes, then the numbers.
template <typename Record, size_t N>
void DroppedOf(const unsigned char* record, const RecordField<Record> (&fields)[N], const std::string& prefix,
               const std::string& where, const std::set<std::string>& given, std::vector<std::string>& warnings) {
  for (const auto& f : fields) {
    if (f.kind != FieldKind::CountedText) continue;
    Text text = FieldText(record, f);
    // A key that is given counts as kept even if its value differs, since that is a change the
    // document states. A field that is already empty loses nothing and gets no warning.
    if (text.len > 0 && !given.count(prefix + f.key))
      warnings.push_back(where + " " + f.key + " holds " + TomlString(StringOf(text)) +
                         ", which the document leaves out: the build empties it");
  }
  for (const auto& f : fields) {
    if (f.kind != FieldKind::ByteRun) continue;
    Text bytes = FieldText(record, f);
    bool data = false;
    for (int b = 0; b < bytes.len; ++b) data = data || bytes.ch[b] != 0;
    if (data && !given.count(prefix + f.key))
      warnings.push_back(where + " " + f.key + " holds " + Hex(bytes.ch, bytes.len) +
                         ", which the document leaves out: the build zeroes it");
  }
  for (const auto& f : fields) {
    if (f.kind != FieldKind::Number8 && f.kind != FieldKind::Number16) continue;
    unsigned value = FieldNumber(record, f);
    // Leaving out a number that is 25 in the old drive gives a warning; leaving out one that is 0
    // does not, as the build writes 0 anyway.
    if (value != 0 && !given.count(prefix + f.key))
      warnings.push_back(where + " " + f.key + " is " + std::to_string(value) +
                         ", which the document leaves out: the build makes it 0");
  }
}

}  // namespace

// `given` must come from parsing the document that is about to be built; each old value found here
// without its key there is one the build would lose.
std::vector<std::string> DroppedFields(const std::string& oldControl, const std::string& oldDoors,
                                       uint64_t oldDoorFileSize, const std::set<std::string>& given) {
  std::vector<std::string> warnings;
  unsigned char control[kControlRecordSize] = {};
  std::memcpy(control, oldControl.data(), std::min(oldControl.size(), sizeof control));
  DroppedOf(control, kControlFields, "control.", "QVL.CTL", given, warnings);
  size_t records = oldDoors.size() / kDoorRecordSize;
  for (size_t n = 0; n < records; ++n) {
    const auto* record =
        reinterpret_cast<const unsigned char*>(oldDoors.data()) + DoorRecordOffset(static_cast<int>(n + 1));
    std::string slot = std::to_string(n + 1);
    std::string prefix = "door." + slot + ".";
    // A door left out altogether gets a single warning for its record, not one for each field, and
    // none at all where the record was only zeros.
    if (!given.count(prefix + "slot")) {
      bool data = false;
      for (int b = 0; b < kDoorRecordSize; ++b) data = data || record[b] != 0;
      if (data)
        warnings.push_back("QVL.DAT slot " + slot + " holds a door that the document leaves out: the build blanks it");
      continue;
    }
    DroppedOf(record, kDoorFields, prefix, "QVL.DAT slot " + slot, given, warnings);
  }
  // Whole records that cover less than the file leave a remainder. With 50 of them or more, the
  // rest is beyond what is read; with fewer, it is taken for part of a record.
  if (records * kDoorRecordSize < oldDoorFileSize)
    warnings.push_back(records >= static_cast<size_t>(kDoorSlots)
                           ? "QVL.DAT holds more than the 50 records quovalen reads, which the build drops"
                           : "QVL.DAT ends in part of a record, which the build drops");
  return warnings;
}
