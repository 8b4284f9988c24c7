// The drive's files in a directory, found as quovalen finds them (the DOS
// names QVL.CTL and QVL.DAT looked up case-blind, so `qvl.ctl` is the drive's
// control file for qvltool too), and how they are changed: one writer at a
// time under the drive's lock, each file replaced whole and durably, both
// files of a drive or neither.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/ledger_line.h"
#include "platform/status.h"
#include "platform/tool_files.h"

struct DriveFiles {
  std::string dir;
  // The drive's directory held open: every file below is opened, checked,
  // replaced and removed as a name in it, never through a link (NameIn).
  std::shared_ptr<DirectoryHandle> directory = std::make_shared<DirectoryHandle>();
  std::string control;  // host paths, as messages name them
  std::string doors;
  std::string lock;     // QVL.LCK: never replaced, so a rename cannot take the lock with it
  std::string journal;  // QVL.JNL: the replaces of both files, while they are under way
  std::string ledger;   // QVLEDGER.CSV: who pledged and paid what
};

// Looks the names up in `dir` and holds the directory open. A file that does
// not exist keeps the name as stored (QVL.CTL), which is what a new one is
// called. A directory that is not there yet (init makes it) is opened by the
// edit's start (BeginEdit).
Status LocateDrive(const std::string& dir, DriveFiles& files);
// The name in the drive's directory of one of its files (`files.doors`, say).
std::string NameIn(const std::string& path);
// Opens the drive's directory where LocateDrive could not.
Status HoldDriveDirectory(const DriveFiles& files);

// Why an edit refuses QVL.CTL or QVL.DAT as it finds it, or done: a symbolic
// link (an edit never follows one: whoever may write the directory could aim
// it anywhere; quovalen's run still reads through it). A second name is no
// refusal: a replace writes nothing through it. Asked before anything is
// written.
Status EditRefusal(const DriveFiles& files, const std::string& path);

// The host path of the DOS path `dosPath` (relative to `dir` unless absolute).
Status MapInDrive(const std::string& dir, const std::string& dosPath, std::string& host);

// What DOS error `code` of the path lookup means, for a message.
std::string DosErrorMeaning(int code);

// How long an edit waits for another to finish, by default.
constexpr int kDefaultLockWaitSeconds = 5;

// How the start of an edit went.
enum class EditStart {
  Ready,         // the lock is held and the drive repaired: the edit may go ahead
  Busy,          // another program held the lock all the wait
  Abandoned,     // the program gave up the wait (EditWaits::waiting said so)
  LockFailed,    // the lock could not be taken
  RepairFailed,  // the lock is held, but the drive could not be repaired
};
struct EditBegun {
  EditStart start = EditStart::LockFailed;
  Status status;  // Busy: the message that says so; LockFailed, RepairFailed: why
  std::string note;  // Ready: what the repair did that the sysop should hear of (a journal set aside), or ""
  bool ready() const { return start == EditStart::Ready; }
};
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
EditBegun BeginEdit(const DriveFiles& files, int waitSeconds, FileLock& lock, const EditWaits& waits = {});

// What a failure of this user to write the drive adds to its message: every
// file of the drive this user may not write, and how the drive is shared.
// Empty when it is no such failure.
std::string WhoMayNotWrite(const DriveFiles& files, const Status& failed);

// Something on disk that edits left behind, for `check`.
struct Leftover {
  bool stopsTheRun = false;  // the journal: quovalen stops rather than read a mixed pair
  std::string text;
};
// What is wrong on disk with the drive's files as edits leave them, for
// `check`: a journal (to finish, to set aside, or refused, in the repair's
// words), a drive file with a second name, temporaries and journals set aside
// left behind, a ledger entry left pending, ledger lines that are no entry, a
// ledger that edits refuse.
std::vector<Leftover> LeftoversOf(const DriveFiles& files);

// The first `limit` bytes of a drive file and its whole size. Never more in
// memory, however large the file; opened as the drive's own files are (a FIFO,
// a device or a directory refused at once, never waited on).
Status ReadDriveFile(const std::string& path, size_t limit, std::string& bytes, uint64_t& size);
// The same of QVL.CTL or QVL.DAT for an edit: by its name in the drive's
// directory, a link refused, so that what is written back is made of the
// drive's own file.
Status ReadDriveFileForEdit(const DriveFiles& files, const std::string& path, size_t limit, std::string& bytes,
                            uint64_t& size);

// How far a replace of the drive's files went when it failed (ReplaceDriveFiles
// of drive_replace.h, RecordInLedger).
enum class EditState {
  Unchanged,  // nothing replaced
  Made,       // replaced, or committed in the journal that the next edit finishes: a step after it failed
};

// QVL.DAT as an edit of it starts: at most quovalen's 50 records, refused
// (with the message why) when it is missing or longer, since writing it back
// would drop the rest, and when its last record is cut short, since an edit
// would carry the cut record on or add a door over it.
Status ReadDoorsForEdit(const DriveFiles& files, std::string& doors);

// The fix for a drive that is not there: "`qvltool init DIR` writes a starter
// drive", with `dir` as the sysop gave it (none for the current directory).
std::string StarterDriveFix(const std::string& dir);

// A door file of `size` bytes that ends inside a record, said as `check` says
// it: "PATH ends inside record N: quovalen stops with error 100; rebuild it
// with qvltool dump and build". Empty when it ends on a record's end.
std::string CutRecordProblem(const std::string& path, uint64_t size);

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
