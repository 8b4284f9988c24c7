/*
 * Converts a pledge drive between the bytes of QVL.CTL and QVL.DAT, the Drive value and a TOML
 * document. ReadDrive and then DumpToml lead from bytes to text; ParseToml and then ControlBytes
 * and DoorBytes lead back. The layout tables at the top serve the dump, the parse and the search
 * for lost data alike, while a door's status and amounts, at offsets 50 to 56, are handled by code
 * of their own. ParseToml can note which keys a document gave, and DroppedFields holds these
 * against the old bytes.
 */
#include "qvltool/drive.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "bulletin/bulletin_writer.h"
#include "data/coding.h"
#include "qvltool/cp437_text.h"

namespace {

// The TOML keys of the records' fields, by offset.
struct TextKey {
  // Where the field's length byte stands. The text follows it, so a field takes width + 1 bytes:
  // text_0 at 0 with width 6 ends just before text_7 at 7.
  int offset;
  int width;
  const char* key;
};

// Together with kControlRuns this leaves no gap and no overlap: text_62 takes 62 to 102, bytes_103
// takes 103 to 108, bulletin_dir begins at 109. A byte that neither table covered would be lost on
// the way through TOML. DumpToml picks entries 5 to 7 by position, so the order matters as well.
constexpr TextKey kControlTexts[] = {
    {0, 6, "text_0"},     {7, 12, "text_7"},        {20, 20, "text_20"},     {41, 20, "text_41"},
    {62, 40, "text_62"},  {109, 40, "bulletin_dir"}, {150, 12, "colour_file"}, {163, 12, "plain_file"},
    {176, 12, "text_176"}, {189, 12, "text_189"},    {203, 40, "text_203"},   {244, 12, "text_244"},
    {257, 12, "text_257"}, {273, 70, "text_273"},    {344, 70, "text_344"},   {415, 70, "text_415"},
};

// Bytes 50 to 56 are in neither door table: status is the byte at 50, and cost, pledged and paid
// take two bytes each at 51, 53 and 55. DumpToml relies on name being entry 1.
constexpr TextKey kDoorTexts[] = {
    {0, 8, "text_0"},     {9, 40, "name"},        {83, 70, "text_83"},  {154, 70, "text_154"},
    {225, 70, "text_225"}, {296, 70, "text_296"}, {367, 70, "text_367"},
};

// A stretch of bytes carried through TOML as hexadecimal, two digits a byte: bytes_103 with size 6
// is a string of 12 digits.
struct ByteRun {
  int offset;
  int size;
  const char* key;
};

constexpr ByteRun kControlRuns[] = {{103, 6, "bytes_103"}, {202, 1, "byte_202"}, {270, 3, "bytes_270"}};
constexpr ByteRun kDoorRuns[] = {{57, 26, "bytes_57"}};

// The index is the status byte, so the order must stay. StatusName and StatusNumber have the last
// index, 5, written out; a name added here needs both changed.
const char* const kStatusNames[] = {"need_pledges", "collecting", "mailed_off", "registered", "evaluating", "pirated_copy"};

// Takes len bytes, so a NUL inside the text survives; the result is still in code page 437.
std::string FieldText(const Text& text) { return std::string(reinterpret_cast<const char*>(text.ch), text.len); }

// Turns code page 437 bytes into a quoted TOML value. C:\BBS comes out as 'C:\BBS'; a text with
// both a backslash and a single quote falls through to double quotes, where each backslash is
// doubled.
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
      // TOML allows no raw NUL in a string; the escape brings the byte back when the document is
      // parsed.
      out += "\\u0000";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Hex(const unsigned char* bytes, int size) {
  std::string out;
  // Room for two digits and the NUL that snprintf adds.
  char digits[3];
  for (int i = 0; i < size; ++i) {
    std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
    out += digits;
  }
  return out;
}

// Start and count let a caller print a slice of a table, which is how DumpToml puts chosen fields
// first.
void DumpTexts(std::string& out, const unsigned char* record, const TextKey* keys, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    Text text;
    DecodeCounted(record + keys[i].offset, keys[i].width, text);
    out += std::string(keys[i].key) + " = " + TomlString(FieldText(text)) + "\n";
  }
}

void DumpRuns(std::string& out, const unsigned char* record, const ByteRun* runs, size_t count) {
  for (size_t i = 0; i < count; ++i)
    out += std::string(runs[i].key) + " = \"" + Hex(record + runs[i].offset, runs[i].size) + "\"\n";
}

// What the bulletin shows for a loaded, normalised slot.
std::string BulletinComment(const DoorRecord& door) {
  // A name of nothing but blanks counts as blank, and then neither status nor amounts are looked
  // at.
  if (TrimRight(door.Name, kBlank).len == 0) return "# bulletin: not listed (blank name)\n";
  const char* text = StatusText(door.Status);
  std::string status = text != nullptr ? FieldText(TrimRight(TextOf(text + 1), kBlank))  // past its leading blank
                                       : "no status (" + std::to_string(door.Status) + ")";
  // A registered door shows its cost as paid: with cost 30 and paid 10 the comment says "paid $30
  // (its cost)", while the paid key that DumpToml writes still says 10.
  unsigned paid = door.Status == Registered ? door.Cost : door.Paid;
  std::string comment = "# bulletin: " + status + "; cost $" + std::to_string(door.Cost) + ", pledged $" +
                        std::to_string(door.Pledged) + ", paid $" + std::to_string(paid);
  if (door.Status == Registered && paid != door.Paid) comment += " (its cost)";
  return comment + "\n";
}

// Collects "source:line: message" texts.
struct Errors {
  // Both members are references, so the source name and the list must outlive this value. Adding a
  // message stops nothing, which lets one parse report several errors.
  const std::string& source;
  std::vector<std::string>& list;
  void Add(const toml::node& node, const std::string& message) const { Add(node.source().begin.line, message); }
  void Add(uint32_t line, const std::string& message) const {
    list.push_back(source + ":" + std::to_string(line) + ": " + message);
  }
};

// A missing key writes an empty text. On an error the field is left as it was, which is zeros
// because ParseToml clears the record first, and parsing goes on.
void ReadText(const toml::table& table, const TextKey& key, unsigned char* record, const Errors& errors) {
  const toml::node* node = table.get(key.key);
  std::string bytes;
  if (node != nullptr) {
    const auto* value = node->as_string();
    if (value == nullptr) {
      errors.Add(*node, std::string(key.key) + " must be a string");
      return;
    }
    std::optional<std::string> cp437 = Utf8ToCp437(value->get());
    if (!cp437) {
      errors.Add(*node, std::string(key.key) + ": " + Cp437Problem(value->get()));
      return;
    }
    // Measured after the conversion, since the record holds one byte a character: ten é are 20
    // bytes in UTF-8 but 10 in code page 437, and so fit a width of 12.
    if (static_cast<int>(cp437->size()) > key.width) {
      errors.Add(*node, std::string(key.key) + " is " + std::to_string(cp437->size()) + " characters; the field holds " +
                            std::to_string(key.width));
      return;
    }
    bytes = *cp437;
  }
  EncodeCounted(record + key.offset, key.width, TextOfBytes(bytes.data(), static_cast<int>(bytes.size())));
}

void ReadRun(const toml::table& table, const ByteRun& run, unsigned char* record, const Errors& errors) {
  const toml::node* node = table.get(run.key);
  if (node == nullptr) return;  // zeros
  const auto* value = node->as_string();
  std::string hex = value != nullptr ? value->get() : "";
  // Length and digits are checked before the conversion below, because stoi throws on a pair such
  // as "zz". A value that is no string fails here too.
  bool ok = value != nullptr && hex.size() == static_cast<size_t>(run.size) * 2 &&
            hex.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
  if (!ok) {
    errors.Add(*node, std::string(run.key) + " must be " + std::to_string(run.size * 2) + " hexadecimal digits");
    return;
  }
  // Byte i comes from digits 2i and 2i + 1: "0a1b2c" gives 0x0a, 0x1b and 0x2c.
  for (int i = 0; i < run.size; ++i)
    record[run.offset + i] = static_cast<unsigned char>(std::stoi(hex.substr(static_cast<size_t>(i) * 2, 2), nullptr, 16));
}

// Gives nothing both for a missing key and for a bad value. A missing key is an error only if
// required, and is then reported at the table's line, as there is no node to point at. The range
// is checked in 64 bits, so callers can narrow the result: a cost of 65536 is refused, not wrapped
// to 0.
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

// Without this a misspelt key would pass for a missing one, and its field would quietly become
// empty or 0.
void RejectUnknownKeys(const toml::table& table, const std::set<std::string>& known, const Errors& errors,
                       const char* where) {
  for (const auto& [key, node] : table)
    if (!known.count(std::string(key.str())))
      errors.Add(node, "unknown key " + std::string(key.str()) + " in " + where);
}

// The names come from the layout tables, so a field added there is accepted at once; `more` adds
// the keys that have no table entry.
template <typename Keys, typename Runs>
std::set<std::string> KnownKeys(const Keys& texts, const Runs& runs, std::initializer_list<const char*> more) {
  std::set<std::string> known(more.begin(), more.end());
  for (const auto& t : texts) known.insert(t.key);
  for (const auto& r : runs) known.insert(r.key);
  return known;
}

}  // namespace

const char* StatusName(int status) { return status >= 0 && status <= 5 ? kStatusNames[status] : nullptr; }

std::string StatusNames() {
  std::string names;
  for (const char* name : kStatusNames) names += (names.empty() ? "" : ", ") + std::string(name);
  return names;
}

// The match is exact, case included. No match is -1, because 0 is itself a status.
int StatusNumber(const std::string& name) {
  for (int s = 0; s <= 5; ++s)
    if (name == kStatusNames[s]) return s;
  return -1;
}

// Damaged bytes become warnings, not failures, and what can be decoded is returned. Doors come out
// in slot order, numbered from 1, blank ones included.
Drive ReadDrive(const std::string& controlBytes, const std::string& doorBytes, std::vector<std::string>& warnings) {
  Drive drive{};
  unsigned char control[kControlRecordSize] = {};
  if (controlBytes.size() < static_cast<size_t>(kControlRecordSize))
    warnings.push_back("QVL.CTL is " + std::to_string(controlBytes.size()) +
                       " bytes, less than one record: quovalen stops on it with error 100");
  // Copies no more than either side holds: a short file leaves the rest of the record zero, and
  // bytes past the first record are ignored.
  std::memcpy(control, controlBytes.data(), std::min(controlBytes.size(), sizeof control));
  // Looks at the length byte in the raw record: a bulletin_dir with length 60 is reported as shown
  // with 40 characters.
  for (const TextKey& k : kControlTexts)
    if (control[k.offset] > k.width)
      warnings.push_back("QVL.CTL " + std::string(k.key) + ": length " + std::to_string(control[k.offset]) +
                         " is more than its width; shown as quovalen reads it, " + std::to_string(k.width) +
                         " characters");
  DecodeControl(control, drive.control);

  // Rounds down, so a tail shorter than a record is not decoded: two records and a part give two
  // doors and a warning about record 3.
  size_t whole = doorBytes.size() / kDoorRecordSize;
  if (doorBytes.empty()) warnings.push_back("QVL.DAT is empty: quovalen stops on it with error 100");
  if (whole > static_cast<size_t>(kDoorSlots)) {
    warnings.push_back("QVL.DAT holds more than 50 records: quovalen reads only the first 50");
    // The cap keeps slot numbers within kDoorSlots, which DumpToml needs when it indexes its table
    // by slot.
    whole = kDoorSlots;
  } else if (doorBytes.size() % kDoorRecordSize != 0) {
    warnings.push_back("QVL.DAT ends inside record " + std::to_string(whole + 1) +
                       ": quovalen stops on it with error 100");
  }
  for (size_t n = 0; n < whole; ++n) {
    const auto* record = reinterpret_cast<const unsigned char*>(doorBytes.data()) + n * kDoorRecordSize;
    for (const TextKey& k : kDoorTexts)
      if (record[k.offset] > k.width)
        warnings.push_back("QVL.DAT slot " + std::to_string(n + 1) + " " + k.key + ": length " +
                           std::to_string(record[k.offset]) + " is more than its width; shown as quovalen reads it, " +
                           std::to_string(k.width) + " characters");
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

// The highest slot sets the length, and slots without a door become records of zeros: doors in
// slots 1 and 4 give four records, 2 and 3 blank. No doors give an empty string. Slots must be 1
// or more, since the offset is counted from slot - 1.
std::string DoorBytes(const Drive& drive) {
  int slots = 0;
  for (const DriveDoor& door : drive.doors) slots = std::max(slots, door.slot);
  std::string bytes(static_cast<size_t>(slots) * kDoorRecordSize, '\0');
  for (const DriveDoor& door : drive.doors)
    EncodeDoor(door.record, reinterpret_cast<unsigned char*>(bytes.data()) + (door.slot - 1) * kDoorRecordSize);
  return bytes;
}

// Encodes the drive back into record bytes and reads the texts and runs out of those, so that the
// layout tables used for parsing serve here too.
std::string DumpToml(const Drive& drive) {
  std::string out =
      "# A pledge drive: QVL.CTL as [control], each record of QVL.DAT as a [[door]].\n"
      "# Texts are code page 437 shown as UTF-8; fields quovalen does not use are\n"
      "# kept by their offset in the record, byte runs in hexadecimal.\n\n[control]\n";
  std::string control = ControlBytes(drive);
  const auto* c = reinterpret_cast<const unsigned char*>(control.data());
  DumpTexts(out, c, kControlTexts + 5, 3);  // the three fields quovalen uses come first
  // Entries 0 to 4, then 8 to the end: with the three above, each text is written exactly once. A
  // field inserted into kControlTexts shifts these bounds.
  DumpTexts(out, c, kControlTexts, 5);
  DumpTexts(out, c, kControlTexts + 8, std::size(kControlTexts) - 8);
  DumpRuns(out, c, kControlRuns, std::size(kControlRuns));

  // What the bulletin shows comes from the slots as quovalen loads them.
  auto table = std::make_unique<DoorTable>();
  // Only this copy is normalised; the values written below come from the drive as it stands. Each
  // slot must lie within 1 to kDoorSlots.
  for (const DriveDoor& door : drive.doors) table->Slot[door.slot - 1] = door.record;
  NormaliseDoors(*table);
  for (const DriveDoor& door : drive.doors) {
    std::string record(kDoorRecordSize, '\0');
    auto* r = reinterpret_cast<unsigned char*>(record.data());
    EncodeDoor(door.record, r);
    out += "\n";
    out += BulletinComment(table->Slot[door.slot - 1]);
    out += "[[door]]\nslot = " + std::to_string(door.slot) + "\n";
    DumpTexts(out, r, kDoorTexts + 1, 1);
    const char* name = StatusName(door.record.Status);
    // A status without a name is written as a bare number, such as 9, which ParseToml takes back,
    // so it survives the round trip.
    out += std::string("status = ") + (name ? std::string("\"") + name + "\"" : std::to_string(door.record.Status)) +
           "\n";
    out += "cost = " + std::to_string(door.record.Cost) + "\npledged = " + std::to_string(door.record.Pledged) +
           "\npaid = " + std::to_string(door.record.Paid) + "\n";
    DumpTexts(out, r, kDoorTexts, 1);
    DumpTexts(out, r, kDoorTexts + 2, std::size(kDoorTexts) - 2);
    DumpRuns(out, r, kDoorRuns, std::size(kDoorRuns));
  }
  return out;
}

// Errors go to `list`, yet a Drive is returned all the same, with faulty fields empty or 0, so the
// result counts only if the call added nothing to the list. `given`, unless null, receives a name
// for each key present, such as control.bulletin_dir or door.3.cost, in the form DroppedFields
// looks up.
Drive ParseToml(const std::string& text, const std::string& source, std::vector<std::string>& list,
                std::set<std::string>* given) {
  Drive drive{};
  Errors errors{source, list};
  toml::table root;
  try {
    root = toml::parse(text, source);
  } catch (const toml::parse_error& e) {
    std::string message(e.description());
    // A DOS path in double quotes is the likeliest cause: its backslashes are escapes there.
    if (message.find("escape sequence") != std::string::npos)
      message += "; use single quotes for a DOS path: 'C:\\BBS\\GEN'";
    errors.Add(e.source().begin.line, message);
    // Nothing was parsed, so there is nothing further to check.
    return drive;
  }
  RejectUnknownKeys(root, {"control", "door"}, errors, "the document");

  unsigned char control[kControlRecordSize] = {};
  const toml::node* controlNode = root.get("control");
  if (controlNode == nullptr || !controlNode->is_table()) {
    errors.Add(controlNode ? controlNode->source().begin.line : 1, "the document needs a [control] table");
  } else {
    const toml::table& table = *controlNode->as_table();
    RejectUnknownKeys(table, KnownKeys(kControlTexts, kControlRuns, {}), errors, "[control]");
    if (given != nullptr)
      for (const auto& [key, node] : table) given->insert("control." + std::string(key.str()));
    for (const TextKey& k : kControlTexts) ReadText(table, k, control, errors);
    for (const ByteRun& r : kControlRuns) ReadRun(table, r, control, errors);
  }
  DecodeControl(control, drive.control);

  const toml::node* doorsNode = root.get("door");
  // A document without doors is valid; DoorBytes then makes no bytes.
  if (doorsNode == nullptr) return drive;
  const toml::array* doors = doorsNode->as_array();
  // This test is what lets the loop below use as_table() without checking for null.
  if (doors == nullptr || !doors->is_array_of_tables()) {
    errors.Add(*doorsNode, "door must be an array of tables: [[door]]");
    return drive;
  }
  if (doors->size() > static_cast<size_t>(kDoorSlots))
    errors.Add(*doorsNode, "at most 50 doors, not " + std::to_string(doors->size()));
  // Each slot with the line that first gave it. emplace leaves an existing entry alone, so a third
  // use of a slot still names the first line.
  std::map<int64_t, uint32_t> slotLines;
  const auto known = KnownKeys(kDoorTexts, kDoorRuns, {"slot", "status", "cost", "pledged", "paid"});
  for (const toml::node& node : *doors) {
    const toml::table& table = *node.as_table();
    uint32_t line = table.source().begin.line;
    RejectUnknownKeys(table, known, errors, "[[door]]");
    std::optional<int64_t> slot = ReadInteger(table, "slot", 1, kDoorSlots, errors, true, line);
    if (slot) {
      auto [it, fresh] = slotLines.emplace(*slot, table.get("slot")->source().begin.line);
      if (!fresh) errors.Add(*table.get("slot"), "slot " + std::to_string(*slot) + " is given again (first on line " +
                                                     std::to_string(it->second) + ")");
    }
    // Named by slot, not by place in the document, to match the slots DroppedFields counts in the
    // old file.
    if (slot && given != nullptr)
      for (const auto& [key, node] : table) given->insert("door." + std::to_string(*slot) + "." + std::string(key.str()));
    unsigned char record[kDoorRecordSize] = {};
    for (const TextKey& k : kDoorTexts) ReadText(table, k, record, errors);
    for (const ByteRun& r : kDoorRuns) ReadRun(table, r, record, errors);
    const char* amounts[3] = {"cost", "pledged", "paid"};
    // Cost goes to offset 51, pledged to 53 and paid to 55; an amount left out stays 0.
    for (int i = 0; i < 3; ++i)
      if (auto v = ReadInteger(table, amounts[i], 0, 65535, errors, false, line))
        EncodeFixed16(record + 51 + 2 * i, static_cast<uint16_t>(*v));
    // Left out, status stays 0, which is need_pledges. A number may be anything the byte holds, 0
    // to 255, so that a status without a name can be kept.
    if (const toml::node* status = table.get("status")) {
      if (const auto* name = status->as_string()) {
        int number = StatusNumber(name->get());
        if (number >= 0) record[50] = static_cast<unsigned char>(number);
        if (number < 0)
          errors.Add(*status, "status \"" + name->get() + "\" is none of " + StatusNames());
      } else if (auto v = ReadInteger(table, "status", 0, 255, errors, false, line)) {
        record[50] = static_cast<unsigned char>(*v);
      }
    }
    // A door without a valid slot has had its other keys checked, but has no place in the drive.
    if (slot) {
      DriveDoor door{static_cast<int>(*slot), {}};
      DecodeDoor(record, door.record);
      drive.doors.push_back(door);
    }
  }
  // The document may give doors in any order; sorted, they stand as ReadDrive would list them.
  std::sort(drive.doors.begin(), drive.doors.end(),
            [](const DriveDoor& a, const DriveDoor& b) { return a.slot < b.slot; });
  return drive;
}

namespace {

// The warnings for one record's fields that hold data but are not given.
void DroppedOf(const unsigned char* record, const std::string& prefix, const std::string& where,
               const TextKey* texts, size_t textCount, const ByteRun* runs, size_t runCount,
               const std::set<std::string>& given, std::vector<std::string>& warnings) {
  for (size_t i = 0; i < textCount; ++i) {
    Text text;
    DecodeCounted(record + texts[i].offset, texts[i].width, text);
    // The prefix must end in its dot to form the names ParseToml noted, such as door.3.name. An
    // empty text is passed over, since emptying it loses nothing.
    if (text.len > 0 && !given.count(prefix + texts[i].key))
      warnings.push_back(where + " " + texts[i].key + " holds " + TomlString(FieldText(text)) +
                         ", which the document leaves out: the build empties it");
  }
  for (size_t i = 0; i < runCount; ++i) {
    const unsigned char* bytes = record + runs[i].offset;
    bool data = false;
    // One nonzero byte is enough to count as data; a run of zeros comes out the same when left
    // out.
    for (int b = 0; b < runs[i].size; ++b) data = data || bytes[b] != 0;
    if (data && !given.count(prefix + runs[i].key))
      warnings.push_back(where + " " + runs[i].key + " holds " + Hex(bytes, runs[i].size) +
                         ", which the document leaves out: the build zeroes it");
  }
}

}  // namespace

// Warns of data in the old files whose keys are not in `given`. If old slot 3 has pledged 25 and
// the document gives slot 3 without pledged, a warning names the 25; if it says pledged = 0, there
// is none, because the key is there.
std::vector<std::string> DroppedFields(const std::string& oldControl, const std::string& oldDoors,
                                       const std::set<std::string>& given) {
  std::vector<std::string> warnings;
  unsigned char control[kControlRecordSize] = {};
  std::memcpy(control, oldControl.data(), std::min(oldControl.size(), sizeof control));
  DroppedOf(control, "control.", "QVL.CTL", kControlTexts, std::size(kControlTexts), kControlRuns,
            std::size(kControlRuns), given, warnings);
  // Not capped at kDoorSlots: ParseToml notes no slot above that, so a later record with data is
  // reported as left out.
  size_t records = oldDoors.size() / kDoorRecordSize;
  for (size_t n = 0; n < records; ++n) {
    const auto* record = reinterpret_cast<const unsigned char*>(oldDoors.data()) + n * kDoorRecordSize;
    std::string slot = std::to_string(n + 1);
    std::string prefix = "door." + slot + ".";
    // The slot key marks the door as present. Where it is absent, one warning stands for the whole
    // record instead of one a field, and a record of zeros gets none.
    if (!given.count(prefix + "slot")) {
      bool data = false;
      for (int b = 0; b < kDoorRecordSize; ++b) data = data || record[b] != 0;
      if (data)
        warnings.push_back("QVL.DAT slot " + slot + " holds a door that the document leaves out: the build blanks it");
      continue;
    }
    DroppedOf(record, prefix, "QVL.DAT slot " + slot, kDoorTexts, std::size(kDoorTexts), kDoorRuns,
              std::size(kDoorRuns), given, warnings);
    const char* numbers[4] = {"status", "cost", "pledged", "paid"};
    const int offsets[4] = {50, 51, 53, 55};
    for (int i = 0; i < 4; ++i) {
      // Status is a single byte; read as 16 bits it would take in the first byte of cost.
      unsigned value = i == 0 ? record[50] : DecodeFixed16(record + offsets[i]);
      if (value != 0 && !given.count(prefix + numbers[i]))
        warnings.push_back("QVL.DAT slot " + slot + " " + numbers[i] + " is " + std::to_string(value) +
                           ", which the document leaves out: the build makes it 0");
    }
  }
  // True when the division left a remainder, a tail that the loop above did not look at.
  if (records * kDoorRecordSize < oldDoors.size())
    warnings.push_back("QVL.DAT ends in part of a record, which the build drops");
  return warnings;
}
