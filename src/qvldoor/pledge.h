// The drive as the door uses it: the bulletin as the nightly run would write
// it now, and a pledge recorded under the drive's exclusive lock (the ledger,
// QVL.DAT, then both bulletins, with quovalen's own writer to its own paths).
// The drive's directory is the current one.
#pragma once

#include <string>

#include "data/control_file.h"
#include "data/door_table.h"
#include "data/ledger.h"
#include "drive/drive_files.h"

// Loads QVL.CTL and QVL.DAT as quovalen loads them; the DOS error number of a
// failed file operation, or 0.
int LoadDrive(ControlRecord& control, DoorTable& table);

// The bulletin of `table` as its file would hold it, colour or plain.
std::string BulletinText(DoorTable& table, bool colour);

// Whether the caller may pledge to the slot: listed, and needing pledges.
bool TakesPledges(const DoorRecord& door);

// The most a caller may pledge to the door now: `perPledge`, or less where
// the pledged field would overflow.
unsigned LargestPledge(const DoorRecord& door, unsigned perPledge);

// The ledger entry of a caller's pledge, stamped with the time now.
LedgerEntry DoorPledgeEntry(const std::string& aliasCp437, const std::string& realNameCp437, long node,
                            long userRecord, int slot, const DoorRecord& door, unsigned amount);

// Records `entry` (its slot and amount) under `lock`, which the caller holds:
// drive repairs after a killed edit, QVL.DAT read and checked again (the door
// may no longer take pledges, or this amount; a QVL.DAT longer than 50
// records is refused, as writing it back would drop the rest), the ledger and
// QVL.DAT as one step, both bulletins written again. True when recorded, and
// `recorded` is then the door table as it was written. `why` is set for the
// caller when it is refused or fails; `sysop` says for the sysop why the drive
// refused it or, once recorded, what failed after the replace;
// `bulletinError` is the DOS error of a failed bulletin write (the pledge is
// recorded all the same).
bool RecordPledge(const DriveFiles& files, LedgerEntry entry, DoorTable& recorded, std::string& why,
                  std::string& sysop, int& bulletinError);

// Writes both bulletins again, as quovalen's run does; a DOS error number or 0.
int WriteBulletins();
