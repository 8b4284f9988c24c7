// An edit of the drive, qvltool's and the door's, from its start to its
// settlement: the drive's lock taken and what a killed edit left repaired
// (BeginEdit), a ledger entry and the QVL.DAT that counts it recorded as one
// step (RecordInLedger), and the ledger's last mark flushed where an edit
// without a line of its own needs it (FlushLedgerMark).
#pragma once

#include <functional>
#include <string>

#include "data/ledger_line.h"
#include "drive/drive_files.h"
#include "platform/status.h"
#include "platform/tool_files.h"

// How long an edit waits for another to finish, by default.
constexpr int kDefaultLockWaitSeconds = 5;

// What the start of an edit tells the program on the way.
struct EditWaits {
  // When given, the lock is first tried without waiting; when another program
  // holds it, this is called before the wait (the door tells its caller), and
  // false gives the wait up.
  std::function<bool()> waiting;
  // Called as soon as the lock is held (qvltool holds Ctrl-C from there).
  void (*locked)() = nullptr;
};

// The start of every edit of the drive, qvltool's and the door's: takes the
// drive's lock (making the lock file when it is missing), waiting up to
// `waitSeconds`; then finishes a replace of both files that a killed edit
// left under its journal, or sets aside a journal that was never finished
// (drive_replace.h), and settles a ledger entry that a killed edit left
// pending; the temporaries killed edits left are for `check` to name. A
// journal that may not be followed is refused and nothing is touched; so is a
// replace that cannot be finished now, the journal kept. A drive whose
// QVL.CTL or QVL.DAT is a link is refused (EditRefusal) once the lock is
// held. The lock stays held in `lock` whatever the repair did.
// Done when the edit may go ahead, with what the repair did that the sysop
// should hear of (a journal set aside) in `note`, or "". Otherwise Busy (the
// message says another program held the lock all the wait), Abandoned
// (EditWaits::waiting gave the wait up), Unrepaired (the lock is held, but the
// repair failed or the drive is refused: why), or a failure to take the lock.
Status BeginEdit(const DriveFiles& files, int waitSeconds, FileLock& lock, std::string& note,
                 const EditWaits& waits = {});

// Records `entry` and the door file `doors` that counts it as one step, under
// the lock of BeginEdit: the entry is added to the ledger as pending and
// flushed, QVL.DAT is replaced, and the entry is marked applied (not
// flushed: see FlushLedgerMark). However the
// program ends, the entry is counted in QVL.DAT exactly once or marked
// dropped (by the next BeginEdit). When QVL.DAT was not replaced, `state` is
// Unchanged and the entry is marked dropped; Made with an error when a step
// after the replace failed (the entry counts).
Status RecordInLedger(const DriveFiles& files, LedgerEntry entry, const std::string& doors, EditState& state);

// An edit that replaces QVL.DAT without a ledger line of its own calls this
// first, under the lock of BeginEdit: the last entry's mark, which
// RecordInLedger leaves for the host to write back, is flushed, so that a
// power cut cannot leave that entry pending against a QVL.DAT that no longer
// shows its amount.
Status FlushLedgerMark(const DriveFiles& files);

// The time now in UTC, as the ledger holds it: 2026-12-23T10:15:07Z.
std::string LedgerTimeNow();
