// The bulletin: a 78-column text screen of the door table, with two
// advertising lines, headings, one row per listed door and the totals.
#pragma once

#include <cstdint>

#include "bulletin/ansi_encoder.h"
#include "data/door_table.h"
#include "drive/bulletin_file.h"
#include "drive/check.h"
#include "platform/host_file.h"
#include "text/text.h"

constexpr unsigned char kRuleChar = 0xC4;  // light horizontal line of code page 437

// "$" and the digits, right-justified in 7 columns, always with a blank before
// them. A total that TotalInThousands is shown in whole thousands: 131070 is
// "  $131K", 3276750 " $3276K".
Text AmountField(uint32_t amount);

// `line` becomes a listed door's row as the bulletin shows it, without its
// CR LF (built in place: this is the run's most frequent line), for a door as
// loaded (its name padded to 40 characters): the name
// (control characters as blanks), the status text and the three amounts,
// coloured as `encoder` puts it. Sets the door's Paid to what the row shows
// (PaidShown), and adds the amounts to `totals`.
void DoorRow(Text& line, DoorRecord& door, AnsiEncoder& encoder, ColumnTotals& totals);

// Creates (or truncates) the file `path` names as CreateBulletin does, never
// one of `inputs`, and writes the bulletin of `table` into it, asking
// `encoder` for the escape sequences. Sets the Paid of every listed
// Registered door to its Cost. Done, or the failed check: the lines written
// before it stay in the file, which is let go of unflushed.
// A bulletin is flushed to the disk before it is closed unless `flushed` is
// false: the door's, written after a pledge, hold nothing QVL.DAT does not,
// and every run and every pledge writes them again, so a caller does not wait
// on their flushes.
RunStatus WriteBulletin(const Text& path, const RunInputs& inputs, DoorTable& table, AnsiEncoder& encoder,
                        bool flushed = true);

// The bulletin's lines, written into `file`, which is open (a bulletin, or a
// file in memory for a caller's screen); done, or the first failed write.
RunStatus WriteBulletinLines(HostFile& file, DoorTable& table, AnsiEncoder& encoder);

// The totals line of the bulletin, without its CR LF.
Text TotalsLine(const ColumnTotals& totals, AnsiEncoder& encoder);
