#include "qvldoor/pledge.h"

#include <memory>

#include "bulletin/bulletin_writer.h"
#include "drive/edit.h"
#include "drive/record_amount.h"
#include "drive/run_files.h"
#include "platform/memory_file.h"
#include "qvldoor/screens.h"
#include "text/text_string.h"

namespace {

// LoadDrive, with the files remembered as the inputs no bulletin may be.
RunStatus LoadInputs(ControlRecord& control, DoorTable& table, RunInputs& inputs) {
  HostFile file;
  if (RunStatus loaded = LoadControl(TextOf("QVL.CTL"), file, control, inputs); !loaded.ok()) return loaded;
  if (int code = CloseFile(file)) return StopAt(CheckSite::ControlClose, code);
  table = DoorTable{};
  if (RunStatus loaded = LoadDoors(TextOf("QVL.DAT"), file, table, inputs); !loaded.ok()) return loaded;
  if (int code = CloseFile(file)) return StopAt(CheckSite::DoorsClose, code);
  return RunDone();
}

}  // namespace

RunStatus LoadDrive(ControlRecord& control, DoorTable& table) {
  RunInputs inputs;
  return LoadInputs(control, table, inputs);
}

std::string BulletinText(DoorTable& table, bool colour) {
  AnsiEncoder encoder;
  InitAnsiEncoder(encoder);
  encoder.ColourOutput = colour ? 1 : 0;
  std::string text;
  HostFile file;
  OpenMemoryFile(file, text);
  // A file in memory takes every write.
  (void)WriteBulletinLines(file, table, encoder);
  (void)CloseFile(file);
  return text;
}

unsigned LargestPledge(const DoorRecord& door, unsigned perPledge) {
  unsigned room = AmountRoom(door.Pledged);
  return perPledge < room ? perPledge : room;
}

LedgerEntry DoorPledgeEntry(const std::string& aliasCp437, const std::string& realNameCp437, long node, long userRecord,
                            int slot, const DoorRecord& door, unsigned amount) {
  LedgerEntry entry;
  entry.time = LedgerTimeNow();
  entry.source = "door";
  entry.kind = LedgerKind::Pledge;
  entry.node = std::to_string(node);
  entry.user = std::to_string(userRecord);
  entry.alias = LedgerText(ShownText(aliasCp437, 40));
  entry.realName = LedgerText(ShownText(realNameCp437, 40));
  entry.slot = slot;
  entry.door = LedgerText(ShownText(StringOf(door.Name), 40));
  entry.amount = amount;
  return entry;
}

RunStatus WriteBulletins() {
  auto table = std::make_unique<DoorTable>();
  ControlRecord control;
  RunInputs inputs;
  if (RunStatus loaded = LoadInputs(control, *table, inputs); !loaded.ok()) return loaded;
  AnsiEncoder encoder;
  InitAnsiEncoder(encoder);
  encoder.ColourOutput = 1;
  // Not flushed: the pledge is on the disk already, and the bulletins are
  // only its picture, which every run and every pledge makes again.
  RunStatus written = WriteBulletin(BulletinPath(control, control.ColourFileName), inputs, *table, encoder, false);
  if (!written.ok()) return written;
  encoder.ColourOutput = 0;
  return WriteBulletin(BulletinPath(control, control.PlainFileName), inputs, *table, encoder, false);
}

bool DoorChangedSince(const DriveFiles& files, int slot, const DoorRecord& confirmed) {
  std::string doors;
  if (!ReadDoorsForEdit(files, doors).ok() || static_cast<size_t>(slot) * kDoorRecordSize > doors.size()) return false;
  auto table = std::make_unique<DoorTable>();
  LoadDoorTable(reinterpret_cast<const unsigned char*>(doors.data()), doors.size(), *table);
  const DoorRecord& now = table->Slot[slot - 1];
  // What the caller was shown and the run reads, but the status, which the
  // run derives from the amounts (a door no longer taking pledges is
  // RecordPledge's refusal, which says so).
  return !(StringOf(now.Name) == StringOf(confirmed.Name) && now.Cost == confirmed.Cost && now.Paid == confirmed.Paid);
}

PledgeRecord RecordPledge(const DriveFiles& files, LedgerEntry entry, DoorTable& recorded) {
  PledgeRecord result;
  AmountMaker caller;
  caller.entry = &entry;
  // The door may no longer take pledges, or this amount, since the caller chose it.
  caller.needsPledges = true;
  AmountRecord made = RecordAmount(files, entry.slot, LedgerKind::Pledge, entry.amount, caller);
  switch (made.end) {
    case AmountEnd::Recorded:
      break;
    case AmountEnd::DriveRefused:
      result.why = kDriveUnchangeable;
      result.sysop = made.status;
      return result;
    case AmountEnd::NoRoom:
      result.why = CannotHoldMore(entry.slot);
      return result;
    case AmountEnd::PastTheEnd:
    case AmountEnd::NotListed:
    case AmountEnd::NotTaken:
      result.why = NoLongerNeedsPledges(entry.slot);
      return result;
  }
  // The pledge stands from here, whatever fails after it.
  result.recorded = true;
  result.sysop = made.status;
  LoadDoorTable(reinterpret_cast<const unsigned char*>(made.doors.data()), made.doors.size(), recorded);
  result.bulletins = WriteBulletins();
  return result;
}
