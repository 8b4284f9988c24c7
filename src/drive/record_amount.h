// A pledge or a payment added to one door of QVL.DAT, for qvltool and the
// door alike, under the lock of BeginEdit: QVL.DAT read as an edit reads it,
// the slot's record checked (there, named, taking it from this maker, with
// room for the amount), the amount added on the record's bytes so that
// nothing else of the file changes, and QVL.DAT replaced, with the ledger's
// entry as one step where the maker is named. What the maker is told of it
// is the program's.
#pragma once

#include <string>

#include "data/door_table.h"
#include "data/ledger.h"
#include "drive/drive_files.h"
#include "platform/status.h"

// How the recording of an amount ended.
enum class AmountEnd {
  Recorded,      // QVL.DAT holds it (`status`: what failed after the replace, or done)
  DriveRefused,  // QVL.DAT could not be read or replaced (`status` says why); nothing was recorded
  PastTheEnd,    // the slot is past the end of QVL.DAT
  NotListed,     // the slot's name is blank: the bulletin leaves it out, and the amount would show nowhere
  NotTaken,      // the door needs no pledges, and the maker takes pledges only for one that does
  NoRoom,        // the field would pass the largest amount it holds
};

struct AmountRecord {
  AmountEnd end = AmountEnd::DriveRefused;
  Status status;
  std::string doors;  // QVL.DAT's bytes; once recorded, as written

  bool recorded() const { return end == AmountEnd::Recorded; }
};

// Who makes an amount, and which doors their program lets take one.
struct AmountMaker {
  // The ledger's entry for the maker: its time, source, node, user, alias,
  // real name, and the door's name as the maker saw it (empty: as QVL.DAT
  // holds it, without its trailing blanks); the recording gives it its kind,
  // slot, amount and total. Null: QVL.DAT is replaced without an entry.
  const LedgerEntry* entry = nullptr;
  // A caller's pledge: only a door that takes pledges (TakesPledges, on the
  // slot as the bulletin shows it) takes it; the sysop's go to any listed door.
  bool needsPledges = false;
};

// Adds `amount` (1 to 65535) to the pledged or paid amount (`kind`) of
// `slot` (1 to 50). On any end but Recorded, QVL.DAT is as it was (an entry
// whose replace failed stays in the ledger, marked dropped).
AmountRecord RecordAmount(const DriveFiles& files, int slot, LedgerKind kind, unsigned amount,
                          const AmountMaker& maker);
