#include "drive/edit.h"

#include <chrono>
#include <cstdio>

#include "data/door_table.h"
#include "drive/drive_replace.h"
#include "drive/ledger_file.h"

namespace {

// The failure with `more` said after it.
Status Adding(const Status& failed, const std::string& more) {
  return Failure(failed.message + more, failed.hostError);
}

// The first failure and what failed after it, in one message; done when both are.
Status Both(const Status& first, const Status& then) {
  if (first.ok()) return then;
  if (then.ok()) return first;
  return Adding(first, "; " + then.message);
}

// The amount of an entry's kind in a slot's record of QVL.DAT; -1 when the
// record is not whole there (the slot is past the file's end).
long AmountInRecord(const std::string& record, LedgerKind kind) {
  if (record.size() < static_cast<size_t>(kDoorRecordSize)) return -1;
  return FieldNumber(reinterpret_cast<const unsigned char*>(record.data()),
                     kind == LedgerKind::Pledge ? kPledgedField : kPaidField);
}

Status Mark(const DriveFiles& files, const LedgerEntry& entry, LedgerState state) {
  return OverwriteDurably(*files.directory, NameIn(files.ledger), entry.stateOffset, LedgerStateWord(state));
}

// An entry left pending is marked as QVL.DAT shows it: counted when the
// slot's amount is the one it leads to.
Status Settle(const DriveFiles& files, const LedgerEntry& entry) {
  std::string record;
  uint64_t size = 0;
  Status status = ReadFileRange(*files.directory, NameIn(files.doors), DoorRecordOffset(entry.slot), kDoorRecordSize,
                                Names::NoLink, record, size);
  if (!status.ok()) return status;
  bool counted = AmountInRecord(record, entry.kind) == static_cast<long>(entry.totalAfter);
  return Mark(files, entry, counted ? LedgerState::Applied : LedgerState::Dropped);
}

// An entry left pending was written before QVL.DAT was replaced and marked
// after: it is counted when the slot's amount is the one it leads to. Only the
// last line can be pending, as only one edit runs at a time and each settles
// the ledger before it adds a line; so only the ledger's end is read, and of
// QVL.DAT only the slot's record. A line of ours cut short was never counted
// (QVL.DAT is replaced only after the line is on the disk) and is cut off, as
// kCutShortLine tells the sysop; any other line is left as it is, and the
// next line added starts on a line of its own. A mark a power cut stopped
// inside its write is the line still pending. And the line before a pending
// one may be pending too (or its mark cut inside): its mark `applied`, not
// flushed, and the new line's bytes may reach the disk in either order when
// the power goes before the new line's flush has come back; QVL.DAT, never
// replaced for the new line, then still shows the one before.
Status SettleLedger(const DriveFiles& files) {
  LedgerEnd end;
  Status status = ReadLedgerEnd(files.ledger, end);
  if (!status.ok()) return status;
  if (end.cutShort) {
    // Then the line before it, which may have been left pending too.
    status = TruncateDurably(*files.directory, NameIn(files.ledger), end.keep);
    if (status.ok()) status = ReadLedgerEnd(files.ledger, end);
    if (!status.ok()) return status;
  }
  if (!(end.hasLast || end.tornMark) || end.last.state != LedgerState::Pending) return Done();
  status = Settle(files, end.last);
  LedgerEnd before;
  if (status.ok()) status = ReadLedgerEndBefore(files.ledger, end.lastStart, before);
  if (!status.ok() || !(before.hasLast || before.tornMark) || before.last.state != LedgerState::Pending) return status;
  return Settle(files, before.last);
}

// The repairs after a killed edit, under the lock.
Status RepairDrive(const DriveFiles& files, std::string& note) {
  Status status = RepairReplace(files, note);
  if (status.ok()) status = SettleLedger(files);
  // A temporary a killed edit left is not removed: a name alone cannot tell it
  // from the sysop's own QVL.DAT.backup; check names it.
  return status;
}

}  // namespace

Status BeginEdit(const DriveFiles& files, int waitSeconds, FileLock& lock, std::string& note, const EditWaits& waits) {
  note.clear();
  Status held = HoldDriveDirectory(files);
  if (!held.ok()) return held;
  const DirectoryHandle& dir = *files.directory;
  const std::string lockName = NameIn(files.lock);
  Status taken = Failure(StatusCode::Busy, "");
  if (waits.waiting) {
    taken = TakeLock(dir, lockName, true, true, 0, lock);
    if (taken.IsBusy() && !waits.waiting())
      return Failure(StatusCode::Abandoned, "the wait for " + files.lock + " was given up; nothing was changed");
  }
  if (taken.IsBusy()) taken = TakeLock(dir, lockName, true, true, waitSeconds * 1000, lock);
  if (taken.IsBusy())
    return Failure(StatusCode::Busy, "another program is editing the drive (" + files.lock +
                                         " is locked); nothing was changed; try again, or give it longer with --wait "
                                         "SECONDS");
  if (!taken.ok()) return Adding(taken, WhoMayNotWrite(files, taken));
  if (waits.locked != nullptr) waits.locked();
  // Every edit, of either file or neither, refuses a drive with a link for
  // one, before its repair touches anything: a journal beside a link is
  // never followed, nor set aside.
  for (const std::string& path : {files.control, files.doors})
    if (FactsOf(dir, NameIn(path)).symlink) {
      Status refused = FactsOf(dir, NameIn(files.journal)).named
                           ? Adding(EditRefusal(files, path),
                                    "; " + files.journal +
                                        " is not followed while it is, and is left as it is; until then no edit goes "
                                        "ahead and quovalen does not run")
                           : EditRefusal(files, path);
      return Failure(StatusCode::Unrepaired, refused.message, refused.hostError);
    }
  std::string repairNote;
  Status repaired = RepairDrive(files, repairNote);
  if (!repaired.ok())
    return Failure(StatusCode::Unrepaired, repaired.message + WhoMayNotWrite(files, repaired), repaired.hostError);
  note = repairNote;
  return Done();
}

Status RecordInLedger(const DriveFiles& files, LedgerEntry entry, const std::string& doors, EditState& state) {
  state = EditState::Unchanged;
  // A QVL.DAT that may not be replaced is refused before the ledger gets a line.
  Status status = EditRefusal(files, files.doors);
  if (status.ok()) status = ReplaceRefusal(*files.directory, NameIn(files.doors));
  if (!status.ok()) return status;
  entry.state = LedgerState::Pending;
  std::string line = EncodeLedgerLine(entry);
  uint64_t offset = 0;
  status = AppendDurably(*files.directory, NameIn(files.ledger), kLedgerStart, line, offset);
  if (!status.ok()) return status;
  entry.stateOffset = static_cast<size_t>(offset) + StateOffsetInLine(line);
  status = ReplaceDriveFiles(files, nullptr, &doors, state);
  if (!status.ok() && state == EditState::Unchanged) {
    // Left pending when it cannot be marked: the next edit finds QVL.DAT
    // without it and marks it dropped.
    (void)Mark(files, entry, LedgerState::Dropped);
    return status;
  }
  // QVL.DAT is the new one, even when a step after its rename failed. The
  // mark is not flushed: lost to a power cut, it leaves the line pending, and
  // the next edit settles it from QVL.DAT's amount, which is on the disk now.
  // That holds while QVL.DAT keeps the amount: the next line's append flushes
  // the mark with it, and an edit without a line flushes it first
  // (FlushLedgerMark).
  Status marked = OverwriteInPlace(*files.directory, NameIn(files.ledger), entry.stateOffset,
                                   LedgerStateWord(LedgerState::Applied));
  if (!marked.ok()) marked = Adding(marked, " (the entry stays pending; the next edit of the drive marks it applied)");
  if (status.ok() && marked.ok()) return Done();
  return Both(status, marked);
}

Status FlushLedgerMark(const DriveFiles& files) {
  LedgerEnd end;
  Status status = ReadLedgerEnd(files.ledger, end);
  // Only `applied` is ever left unflushed; the other words were flushed when written.
  if (!status.ok() || !end.hasLast || end.last.state != LedgerState::Applied) return status;
  return Mark(files, end.last, end.last.state);
}

std::string LedgerTimeNow() {
  auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  auto days = std::chrono::floor<std::chrono::days>(now);
  std::chrono::year_month_day date{days};
  std::chrono::hh_mm_ss time{now - days};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}
