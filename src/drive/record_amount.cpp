#include "drive/record_amount.h"

#include <memory>

#include "drive/drive_replace.h"
#include "drive/edit.h"
#include "text/text_string.h"

AmountRecord RecordAmount(const DriveFiles& files, int slot, LedgerKind kind, unsigned amount,
                          const AmountMaker& maker) {
  AmountRecord result;
  std::string& doors = result.doors;
  // Never written back shorter than it was: a record past quovalen's 50 would be lost.
  result.status = ReadDoorsForEdit(files, doors);
  if (!result.status.ok()) return result;
  if (slot > DoorRecordsIn(doors.size())) {
    result.end = AmountEnd::PastTheEnd;
    return result;
  }
  // The slot as quovalen loads it: slot 1 and the stored status take part in its status.
  auto table = std::make_unique<DoorTable>();
  LoadDoorTable(reinterpret_cast<const unsigned char*>(doors.data()), doors.size(), *table);
  const DoorRecord& shown = table->Slot[slot - 1];
  if (!IsListed(shown)) {
    result.end = AmountEnd::NotListed;
    return result;
  }
  if (maker.needsPledges && !TakesPledges(shown)) {
    result.end = AmountEnd::NotTaken;
    return result;
  }
  unsigned char* record = reinterpret_cast<unsigned char*>(doors.data()) + DoorRecordOffset(slot);
  const DoorField& field = AmountFieldOf(kind);
  unsigned held = FieldNumber(record, field);
  if (amount > AmountRoom(held)) {
    result.end = AmountEnd::NoRoom;
    return result;
  }
  SetFieldNumber(record, field, held + amount);
  EditState state = EditState::Unchanged;
  if (maker.entry == nullptr) {
    result.status = FlushLedgerMark(files);
    if (result.status.ok()) result.status = ReplaceDriveFiles(files, nullptr, &doors, state);
  } else {
    LedgerEntry entry = *maker.entry;
    entry.kind = kind;
    entry.slot = slot;
    entry.amount = amount;
    entry.totalAfter = held + amount;
    if (entry.door.empty()) entry.door = LedgerText(StringOf(TrimRight(FieldText(record, kNameField), kBlank)));
    result.status = RecordInLedger(files, entry, doors, state);
  }
  // The amount stands from the replace on, whatever fails after it.
  result.end = result.status.ok() || state == EditState::Made ? AmountEnd::Recorded : AmountEnd::DriveRefused;
  return result;
}
