// Control and door files for tests, laid out byte by byte at their offsets
// (independently of the program's own encoder).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A counted string of width `width` at `offset`: length byte, then the text.
void PutCounted(std::string& record, int offset, int width, const std::string& text);
void PutCountedLength(std::string& record, int offset, int length);

// 486 bytes with BulletinDir, ColourFileName and PlainFileName set.
std::string ControlFile(const std::string& dir, const std::string& colour, const std::string& plain);

struct TestDoor {
  std::string name;
  uint8_t status = 0;
  uint16_t cost = 0;
  uint16_t pledged = 0;
  uint16_t paid = 0;
};

// One 438-byte record.
std::string DoorRecordBytes(const TestDoor& door);
// The records in order.
std::string DoorFile(const std::vector<TestDoor>& doors);
