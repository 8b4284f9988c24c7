// The drive's files in a directory, found as quovalen finds them (the DOS
// names QVL.CTL and QVL.DAT looked up case-blind, so `qvl.ctl` is the drive's
// control file for qvltool too), and how they are changed: one writer at a
// time under the drive's lock, each file replaced whole and durably, both
// files of a drive or neither.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/ledger.h"
#include "platform/tool_files.h"

struct DriveFiles {
  std::string dir;
  std::string control;  // host paths
  std::string doors;
  std::string lock;     // QVL.LCK: never replaced, so a rename cannot take the lock with it
  std::string journal;  // QVL.JNL: the replaces of both files, while they are under way
  std::string ledger;   // QVLEDGER.CSV: who pledged and paid what
};

// Looks the names up in `dir`; an error text, or empty. A file that does not
// exist keeps the name as stored (QVL.CTL), which is what a new one is called.
std::string LocateDrive(const std::string& dir, DriveFiles& files);

// The host path of the DOS path `dosPath` (relative to `dir` unless absolute),
// or an error text in `error`.
std::string MapInDrive(const std::string& dir, const std::string& dosPath, std::string& error);

// What DOS error `code` of the path lookup means, for a message.
std::string DosErrorMeaning(int code);

// How long an edit waits for another to finish, by default.
constexpr int kDefaultLockWaitSeconds = 5;

// Takes the drive's lock (making the lock file when it is missing) for an
// edit, waiting up to `waitSeconds`; then finishes or undoes a replace of both
// files that a killed edit left half done, settles a ledger entry that a
// killed edit left pending, and removes the temporaries killed edits left.
// `locked`, when given, is called as soon as the lock is held. An error text
// (another program holds the lock, say), or empty.
std::string BeginEdit(const DriveFiles& files, int waitSeconds, FileLock& lock, void (*locked)() = nullptr);

// What BeginEdit does once it holds the lock, for a program that takes the
// lock itself (to say that it waits): the repairs after a killed edit.
std::string RepairDrive(const DriveFiles& files);

// What is wrong on disk with the drive's files as edits leave them, for
// `check`: a replace left half done, temporaries left behind.
std::vector<std::string> LeftoversOf(const DriveFiles& files);

// The first `limit` bytes of a drive file and its whole size; an error text,
// or empty. Never more in memory, however large the file.
std::string ReadDriveFile(const std::string& path, size_t limit, std::string& bytes, uint64_t& size);

// Replaces the drive's control file, door file or both (a null pointer leaves
// that one) with these bytes, under the lock of BeginEdit. A file that is a
// symbolic link is replaced where it points, the link kept; one with a second
// name (a hard link) is refused, since a replace would split the two. When
// the second of two replaces fails, the first is undone and `unchanged` says
// so. An error text, or empty.
std::string ReplaceDriveFiles(const DriveFiles& files, const std::string* control, const std::string* doors,
                              bool& unchanged);

// The ledger's entries; none when there is no ledger. An error text, or empty.
std::string ReadLedger(const DriveFiles& files, std::vector<LedgerEntry>& entries,
                       std::vector<std::string>& problems);

// Records `entry` and the door file `doors` that counts it as one step, under
// the lock of BeginEdit: the entry is added to the ledger as pending and
// flushed, QVL.DAT is replaced, and the entry is marked applied. However the
// program ends, the entry is counted in QVL.DAT exactly once or marked
// dropped (by the next BeginEdit). When QVL.DAT was not replaced, `unchanged`
// says so and the entry is marked dropped. An error text, or empty.
std::string RecordInLedger(const DriveFiles& files, LedgerEntry entry, const std::string& doors, bool& unchanged);

// The time now in UTC, as the ledger holds it: 2026-12-23T10:15:07Z.
std::string LedgerTimeNow();
