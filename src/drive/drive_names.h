// The names of the files the tools keep beside a drive's own, in its
// directory.
#pragma once

// The lock file that the tools editing a drive keep in its directory.
inline constexpr char kDriveLockName[] = "QVL.LCK";
// The journal an edit keeps beside the lock while it replaces both files of
// the drive; found under the lock, it means that a killed edit left them
// half replaced, a new QVL.CTL perhaps with the old QVL.DAT.
inline constexpr char kDriveJournalName[] = "QVL.JNL";
// Where an edit sets aside a journal that was never finished (cut short, of
// another format, a checksum that fails): QVL.BAD and six letters or digits,
// a name made new each time, so that nothing is renamed over a file.
inline constexpr char kJournalSetAsideName[] = "QVL.BAD";
