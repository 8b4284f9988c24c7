// The drive as the door uses it: the bulletin as the nightly run would write
// it now, and a pledge recorded under the drive's exclusive lock (the ledger,
// QVL.DAT, then both bulletins, with quovalen's own writer to its own paths).
// The drive's directory is the current one.
#pragma once

#include <string>

#include "data/control_file.h"
#include "data/door_table.h"
#include "data/ledger.h"
#include "drive/check.h"
#include "drive/drive_files.h"
#include "platform/status.h"

// Loads QVL.CTL and QVL.DAT as quovalen loads them: done, or the DOS error
// number of the failed file operation and the run's site that met it.
RunStatus LoadDrive(ControlRecord& control, DoorTable& table);

// The bulletin of `table` as its file would hold it, colour or plain.
std::string BulletinText(DoorTable& table, bool colour);

// The most a caller may pledge to the door now: `perPledge`, or less where
// the pledged field would overflow.
unsigned LargestPledge(const DoorRecord& door, unsigned perPledge);

// The ledger entry of a caller's pledge, stamped with the time now.
LedgerEntry DoorPledgeEntry(const std::string& aliasCp437, const std::string& realNameCp437, long node, long userRecord,
                            int slot, const DoorRecord& door, unsigned amount);

// How the recording of a pledge went.
struct PledgeRecord {
  bool recorded = false;  // `recorded` of RecordPledge is then the door table as it was written
  std::string why;        // not recorded: why, for the caller
  Status sysop;           // for the sysop: why the drive refused it, or, once recorded, what failed after the replace
  RunStatus bulletins;    // how writing the bulletins again ended (a failure leaves the pledge recorded all the same)
};

// Whether the slot's record on a drive that BeginEdit locked is another door
// than the one the caller confirmed: renamed, or its cost or paid amount
// changed by an edit (not the pledged amount, which other nodes' pledges
// move). A record that
// cannot be read is RecordPledge's to report: not changed here.
bool DoorChangedSince(const DriveFiles& files, int slot, const DoorRecord& confirmed);

// Records `entry` (its slot and amount) on a drive that BeginEdit locked and
// repaired for it, as drive/record_amount.h records an amount, with the
// door's rule (a door that takes pledges) and its words for the caller; then
// both bulletins written again.
PledgeRecord RecordPledge(const DriveFiles& files, LedgerEntry entry, DoorTable& recorded);

// Writes both bulletins again, as quovalen's run does: done, or where it
// stopped and the DOS error number.
RunStatus WriteBulletins();
