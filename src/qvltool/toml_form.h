// A pledge drive as qvltool sees it: the control record and the door records
// as the files hold them, and their TOML form.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "data/control_file.h"
#include "data/door_table.h"

struct DriveDoor {
  int slot;  // 1 to 50
  DoorRecord record;
};

struct Drive {
  ControlRecord control;
  std::vector<DriveDoor> doors;  // in slot order
};

// Reads QVL.CTL and QVL.DAT from the bytes of the two files as quovalen reads
// them; what it would stop on, or read otherwise than stored, goes to warnings.
// `doorFileSize` is the whole door file's size, of which `doorBytes` may hold
// only the first 50 records.
Drive ReadDrive(const std::string& controlBytes, const std::string& doorBytes, uint64_t doorFileSize,
                std::vector<std::string>& warnings);
inline Drive ReadDrive(const std::string& controlBytes, const std::string& doorBytes,
                       std::vector<std::string>& warnings) {
  return ReadDrive(controlBytes, doorBytes, doorBytes.size(), warnings);
}

// The two files' bytes. The door file holds records up to the highest slot.
std::string ControlBytes(const Drive& drive);
std::string DoorBytes(const Drive& drive);

// The drive as one TOML document, a comment beside each door with what the
// bulletin will show.
std::string DumpToml(const Drive& drive);

// Parses and validates a TOML document; `errors` gets "LINE: message" for
// every value that is not allowed. `source` names the document in messages.
// `given`, when there is one, gets "control.KEY" and "door.SLOT.KEY" for each
// key the document gives.
Drive ParseToml(const std::string& text, const std::string& source, std::vector<std::string>& errors,
                std::set<std::string>* given = nullptr);

// What a build from a document that gives `given` would lose of the files it
// replaces: each field that holds data there but is left out of the document,
// one warning each.
std::vector<std::string> DroppedFields(const std::string& oldControl, const std::string& oldDoors,
                                       uint64_t oldDoorFileSize, const std::set<std::string>& given);
