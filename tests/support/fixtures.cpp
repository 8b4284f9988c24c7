/*
 * Builds control and door files as strings of zero bytes with fields put in at fixed offsets, so
 * whatever is not set stays zero. PutCounted needs a record already at its full size; DoorFile
 * joins the finished records end to end.
 */
#include "support/fixtures.h"

// Changes the length byte alone, so the count can disagree with the text that follows it.
void PutCountedLength(std::string& record, int offset, int length) {
  record[static_cast<size_t>(offset)] = static_cast<char>(length);
}

void PutCounted(std::string& record, int offset, int width, const std::string& text) {
  // Longer text is cut, so it cannot run into the next field: 15 characters at width 12 are stored
  // as 12.
  std::string field = text.substr(0, static_cast<size_t>(width));
  record[static_cast<size_t>(offset)] = static_cast<char>(field.size());
  record.replace(static_cast<size_t>(offset) + 1, field.size(), field);
}

std::string ControlFile(const std::string& dir, const std::string& colour, const std::string& plain) {
  std::string record(486, '\0');
  // A field takes its width and a length byte: 109 + 1 + 40 = 150, where the next begins.
  PutCounted(record, 109, 40, dir);
  PutCounted(record, 150, 12, colour);
  PutCounted(record, 163, 12, plain);
  return record;
}

std::string DoorRecordBytes(const TestDoor& door) {
  std::string record(438, '\0');
  PutCounted(record, 9, 40, door.name);
  record[50] = static_cast<char>(door.status);
  auto put16 = [&](int offset, uint16_t value) {
    // Low byte first: 300 (0x012C) becomes 0x2C, 0x01.
    record[static_cast<size_t>(offset)] = static_cast<char>(value & 0xFF);
    record[static_cast<size_t>(offset) + 1] = static_cast<char>(value >> 8);
  };
  put16(51, door.cost);
  put16(53, door.pledged);
  put16(55, door.paid);
  return record;
}

std::string DoorFile(const std::vector<TestDoor>& doors) {
  std::string file;
  for (const TestDoor& door : doors) file += DoorRecordBytes(door);
  return file;
}
