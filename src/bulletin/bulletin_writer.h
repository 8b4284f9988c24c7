// The bulletin: a 78-column text screen of the door table, with two
// advertising lines, headings, one row per listed door and the totals.
#pragma once

#include <cstdint>

#include "bulletin/ansi_encoder.h"
#include "data/door_table.h"
#include "text/text.h"

constexpr unsigned char kRuleChar = 0xC4;  // light horizontal line of code page 437

// "$" and the digits, right-justified in 7 columns, always with a blank before
// them. A total above 99999 is shown in whole thousands: 131070 is "  $131K",
// 3276750 " $3276K".
Text AmountField(uint32_t amount);

// Creates (or truncates) the file `path` names and writes the bulletin of
// `table` into it, asking `encoder` for the escape sequences. Sets the Paid of
// every listed Registered door to its Cost. A failure stops the run.
void WriteBulletin(const Text& path, DoorTable& table, AnsiEncoder& encoder);
