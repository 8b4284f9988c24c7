// The drive's files in a directory, found as quovalen finds them (the DOS
// names QVL.CTL and QVL.DAT looked up case-blind, so `qvl.ctl` is the drive's
// control file for qvltool too), and read as an edit reads them: by their
// names in the drive's directory, never through a link. How they are changed
// is edit.h's (one writer at a time under the drive's lock) and
// drive_replace.h's (each file replaced whole and durably, both files of a
// drive or neither).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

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

// What a failure of this user to write the drive adds to its message: every
// file of the drive this user may not write, and how the drive is shared.
// Empty when it is no such failure.
std::string WhoMayNotWrite(const DriveFiles& files, const Status& failed);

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
