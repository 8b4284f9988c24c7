// The replace of the drive's files: one of them, or QVL.CTL and QVL.DAT both
// or neither under the journal QVL.JNL, which holds the new files' bytes
// (data/journal.h) and so finishes a replace that an edit was stopped in
// without a name read from it; and the repair that finishes it, or sets aside
// a journal that was never finished. Every file it acts on is a name in the
// drive's directory: QVL.CTL, QVL.DAT, the journal, and the temporaries it
// makes itself.
#pragma once

#include <string>

#include "data/journal.h"
#include "drive/drive_files.h"

// Replaces the drive's control file, door file or both (a null pointer leaves
// that one) with these bytes, under the lock of BeginEdit. One file: a
// temporary written and flushed beside it, renamed over it, the directory
// flushed (a file that is a symbolic link is replaced where it points, the
// link kept). Both: each temporary written and flushed, then the journal with
// both new files made the same way (the commit point), both renamed, the
// directory flushed and the journal removed; a QVL.CTL or QVL.DAT that is a
// symbolic link is refused, since the journal's replace is of the drive's own
// names. A file with a second name (a hard link) is replaced all the same: the
// other name keeps the old file. `state` says how far it went: Made once the
// journal is in place (the next edit finishes what a failure after it left).
Status ReplaceDriveFiles(const DriveFiles& files, const std::string* control, const std::string* doors,
                         EditState& state);

// What is found of a journal, as `check` and the repair both see it.
enum class JournalFinding {
  None,      // no QVL.JNL
  Finish,    // a whole journal that may be followed: the repair finishes the replace from it
  SetAside,  // never finished (cut short, another format, its checksum fails): nothing was replaced
  Refused,   // one that no edit follows (a link, not a plain file, or written by someone who may not
             // write QVL.CTL and QVL.DAT): nothing is touched until the sysop sees to it
};
struct JournalLook {
  JournalFinding finding = JournalFinding::None;
  std::string text;        // what it is, in the words both `check` and the edits use (Refused: with the fix)
  JournalContent content;  // Finish: what it replaces, and with what
};
JournalLook LookAtJournal(const DriveFiles& files);

// The repair of BeginEdit, under the lock: a journal to finish is finished
// (both files written again from it through temporaries of its own, then the
// journal removed); one never finished is set aside as QVL.BAD.xxxxxx, and
// `note` says so; one refused stays, and so does everything else, and the
// failure says why. A repair that fails keeps the journal.
Status RepairReplace(const DriveFiles& files, std::string& note);

// "the next edit (`qvltool pledge`, ...) NEXT before it changes anything, and
// until then quovalen does not run".
std::string UntilThen(const std::string& next);
