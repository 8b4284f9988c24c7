// The statuses of kStatuses (door_table.h) looked up by their names and
// shown in words, for the programs that show them to people: the drive
// document's names and the bulletin column's texts, both ways.
#pragma once

#include <cstdint>
#include <string>

// The status as a row of the bulletin shows it ("Need Pledges"), or "no
// status (N)" for a byte without a text.
std::string StatusShown(uint8_t status);

// The status names of the TOML form, for 0 to 5, and back (-1 for none).
const char* StatusName(int status);
int StatusNumber(const std::string& name);
// All six names, as a list for a message.
std::string StatusNames();
