// Files for the tools that make, check and edit a drive: what a path is,
// reads, and the safe replacement of a file (the old file or the new one,
// whole, never half). Messages are texts for people; paths are host paths.
// Each operation comes back with a Status: done, or the message and the
// host's error number.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/status.h"

// What a path names, its symbolic links followed.
struct PathFacts {
  bool named = false;  // something has the name, a dangling link too
  bool exists = false;
  bool regular = false;  // a file on a disk
  bool directory = false;
  bool nullDevice = false;
  bool readOnlyMark = false;  // DOS's read-only mark: no write bit, or the read-only attribute
  bool heldOpen = false;      // another program has it open without sharing (Windows), so quovalen's open fails
  bool symlink = false;       // the name itself is a symbolic link
  uint64_t links = 0;         // names the file has (hard links)
  uint64_t size = 0;
  uint64_t volume = 0;  // with `file`, which file it is, however it was named
  uint64_t file = 0;
};

PathFacts FactsOf(const std::string& path);

// A directory held open: the drive's files are named in it and no other, so
// that a name elsewhere on its path, changed meanwhile, cannot move an edit
// to another directory, and every file is looked up, opened, replaced and
// removed as a name of its own in it (POSIX: the *at calls, no link
// followed; Windows: the folder held open, a reparse point refused). Closed
// by its owner's lifetime.
struct DirectoryHandle {
  intptr_t handle = -1;
  std::string path;    // as given
  std::string prefix;  // what a name is joined to, for messages

  DirectoryHandle() = default;
  DirectoryHandle(const DirectoryHandle&) = delete;
  DirectoryHandle& operator=(const DirectoryHandle&) = delete;
  ~DirectoryHandle();
  bool open() const { return handle != -1; }
};
// Opens `path` (following a link there: a sysop may link a drive's directory);
// the message is "PATH: why".
Status OpenDirectory(const std::string& path, DirectoryHandle& dir);
// The name in the directory as a message names it: the bare name in the
// current directory, else joined to the directory's path.
std::string PathIn(const DirectoryHandle& dir, const std::string& name);
// The last name of a path (after its last separator).
std::string LastNameOf(const std::string& path);
// What `name` in the directory is, its link followed for the facts (never for
// an action); `symlink` says the name itself is a link, `named` that
// something, a dangling link too, has the name.
PathFacts FactsOf(const DirectoryHandle& dir, const std::string& name);
// How a message says a file has DOS's read-only mark on this host, and the
// command of this host's shell that takes it off.
extern const char kHasReadOnlyMark[];
std::string ClearReadOnlyCommand(const std::string& path);
// The path with its last name as the directory holds it: on a host whose
// names ignore case, `QVL.CTL` may name the file stored as `qvl.ctl`, and an
// edit keeps that name. The path itself when nothing has that name.
std::string NameAsStored(const std::string& path);
// Whether something, even a dangling link, has that name.
bool PathExists(const std::string& path);
// Whether two facts are of one and the same file.
bool SameFile(const PathFacts& a, const PathFacts& b);
// Whether this user may create and replace files in the directory.
bool DirectoryWritable(const std::string& dir);
// The path made absolute, so that it means the same from any directory.
std::string AbsolutePath(const std::string& path);
// The directory that holds `path` ("." for a bare name; on Windows "C:" for
// "C:NAME", the current folder of drive C).
std::string ParentOf(const std::string& path);
// `name` in the directory `dir`, joined with the host's separator (on
// Windows none after a bare drive, "C:NAME").
std::string JoinPath(const std::string& dir, const std::string& name);

// The whole file into `bytes`; the message is "PATH: why".
Status ReadWholeFile(const std::string& path, std::string& bytes);

// The drive's own files (the ledger, the journal, the lock) are plain files
// and nothing else. Each is opened without waiting, since a FIFO would hold
// the program until someone wrote to it, and anything but a regular file (a
// FIFO, a device, a directory, a socket) is refused at once, the message
// naming what it is. A file that is written in place, the ledger, must also be
// the only name of its file: a symbolic link or a second name (a hard link)
// is refused, since writing through it would change a file elsewhere.
// A file an edit replaces (QVL.CTL, QVL.DAT) is read as NoLink: a link is
// refused, so that what an edit reads and writes back is the drive's own file.
enum class Names { Follow, NoLink, OwnOnly };
// At most `limit` bytes from `offset` of a regular file into `bytes` (fewer
// at its end); `size` becomes the file's whole size.
Status ReadFileRange(const std::string& path, uint64_t offset, size_t limit, Names names, std::string& bytes,
                     uint64_t& size);
Status ReadFileRange(const DirectoryHandle& dir, const std::string& name, uint64_t offset, size_t limit, Names names,
                     std::string& bytes, uint64_t& size);

// At most `limit` bytes of a file a program only reads (a drop file) and
// its whole size, for the program to judge. Opened without waiting (a FIFO
// would hold the read until someone wrote to it) and refused at once when it
// is not a file on a disk, `notAFile` then set and the message "PATH is a
// FIFO", "PATH is a directory", "PATH is a socket", "PATH is a device"; on
// Windows a name that it gives a device in every folder (com1.sys is the
// serial port) is refused unopened, "PATH names a device". Otherwise the
// message is "PATH: why".
Status ReadFileHead(const std::string& path, size_t limit, std::string& bytes, uint64_t& size, bool& notAFile);

// Where a symbolic link finally points (the path itself when it is none), for
// a message or check's report: no edit acts on it.
std::string LinkTarget(const std::string& path);

// Whether the name itself is a symbolic link, one that leads nowhere too (on
// Windows: a reparse point of the symbolic-link kind).
bool IsSymbolicLink(const std::string& path);

// Who besides a directory's owner may make names in it, and so put a file of
// their own (a symbolic link, say) where one is missing or, without the
// sticky bit, in place of one that is there. A group that is the owner's own
// (its primary group, no other member listed) lets nobody else in. Windows'
// access lists are not read: there it is not known.
struct OtherWriters {
  bool known = false;
  bool group = false;     // members of its group other than the owner
  bool everyone = false;  // every user
  bool sticky = false;    // each may remove or rename only their own files
  std::string groupName;  // the group's name, or its number
};
OtherWriters OtherWritersOf(const std::string& dir);

// The names in a directory.
Status ListNames(const std::string& dir, std::vector<std::string>& names);
Status ListNames(const DirectoryHandle& dir, std::vector<std::string>& names);
// Each change below comes in two forms: of a path, and of a name in a
// directory held open, which a drive's edit uses. The path's form opens the
// directory that holds it and acts on its last name there, a link never
// followed.
// Done too when there is no such file.
Status RemoveFile(const std::string& path);
Status RemoveFile(const DirectoryHandle& dir, const std::string& name);
// Renames `from` over `to` (the old `to` goes).
Status RenameFile(const std::string& from, const std::string& to);
Status RenameFile(const DirectoryHandle& dir, const std::string& from, const std::string& to);
// A second name for an existing file.
Status LinkFile(const std::string& existing, const std::string& name);
Status LinkFile(const DirectoryHandle& dir, const std::string& existing, const std::string& name);
// Flushes a directory's entries to the disk, so that a rename in it survives
// a power cut.
Status SyncDirectory(const std::string& dir);
Status SyncDirectory(const DirectoryHandle& dir);

// An advisory lock on a file of its own, which the host frees when its holder
// ends in any way.
// A lock held is let go of when its owner goes, as ReleaseLock does.
struct FileLock {
  intptr_t handle = -1;

  FileLock() = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  FileLock(FileLock&& other) noexcept : handle(other.handle) { other.handle = -1; }
  FileLock& operator=(FileLock&& other) noexcept;
  ~FileLock();
};
// Opens the lock file (creating it when `create`; else Missing when it is not
// there; a failure when it is not a regular file) and takes its lock,
// exclusive or shared, trying again until `waitMilliseconds` have passed
// (Busy then): done when the lock is held in `lock`.
Status TakeLock(const std::string& path, bool create, bool exclusive, int waitMilliseconds, FileLock& lock);
Status TakeLock(const DirectoryHandle& dir, const std::string& name, bool create, bool exclusive, int waitMilliseconds,
                FileLock& lock);
void ReleaseLock(FileLock& lock);

// Makes `dir` the current directory.
Status ChangeDirectory(const std::string& dir);

// Makes the directory and those above it that are missing, each one made
// added to `made` (outermost first), so that a command that fails later can
// take them away again. Nothing is left made on a failure.
Status MakeDirectories(const std::string& dir, std::vector<std::string>& made);
// Removes the directories `made` lists, innermost first, each only if empty.
void RemoveMadeDirectories(const std::vector<std::string>& made);

// Writes `bytes` to `path` through a temporary file in the same directory
// (named PATH.XXXXXX), flushed to the disk and then renamed over the old file,
// the directory flushed after, so that the file is either the old one or the
// new one, whole, and a finished write survives a power cut. The new file keeps the old one's
// mode, owner and group (a new one gets mode 644); on Windows its attributes
// (hidden, system, archive), and a file with the read-only attribute is
// refused, as Windows refuses every change to it. No temporary is left on any failure. The
// null device takes the bytes and keeps nothing; another device is refused.
// In a directory its group may write (a drive shared by a group, as a setgid
// directory is), a new file gets the directory's group and the group's write
// bit, and one a member replaces keeps its group and mode; a file root makes
// in a directory another user owns is given to that user and its group.
Status WriteFileAtomically(const std::string& path, const std::string& bytes);
Status WriteFileAtomically(const DirectoryHandle& dir, const std::string& name, const std::string& bytes);

// Why a replace of `path` is refused before anything is written (on Windows,
// the read-only attribute), or done: what PrepareFile refuses, asked first by
// a step that writes something else before it.
Status ReplaceRefusal(const std::string& path);
Status ReplaceRefusal(const DirectoryHandle& dir, const std::string& name);

// The two halves of that, for several files that should change together:
// every temporary is written and flushed before any is renamed.
struct PendingFile {
  std::string path;  // as messages name them
  std::string temp;
  std::shared_ptr<const DirectoryHandle> dir;  // where both are
  std::string name, tempName;                  // their names there
};
Status PrepareFile(const std::string& path, const std::string& bytes, PendingFile& pending);
Status PrepareFile(const std::shared_ptr<const DirectoryHandle>& dir, const std::string& name, const std::string& bytes,
                   PendingFile& pending);
// `replaced` says whether the rename was made: a directory that could not be
// flushed after it fails the commit with the new file already in place.
Status CommitFile(const PendingFile& pending, bool& replaced);
void DiscardFile(const PendingFile& pending);

// A file written in place, for a log whose lines are added and marked, never
// rewritten whole: a regular file with one name (Names::OwnOnly above).
// AppendDurably adds `bytes` at the end (a new or empty file gets `start`
// first; a file whose last line has no line end gets CR LF first, so that the
// line added is never joined to it) in one write and flushes it to the disk,
// the directory too when the file is new; `offset` becomes where `bytes`
// begin.
Status AppendDurably(const std::string& path, const std::string& start, const std::string& bytes, uint64_t& offset);
Status AppendDurably(const DirectoryHandle& dir, const std::string& name, const std::string& start,
                     const std::string& bytes, uint64_t& offset);
// Overwrites the bytes at `offset` and flushes them to the disk.
Status OverwriteDurably(const std::string& path, uint64_t offset, const std::string& bytes);
Status OverwriteDurably(const DirectoryHandle& dir, const std::string& name, uint64_t offset, const std::string& bytes);
// Overwrites them without the flush: the host writes them back in its own
// time, and the next flush of the file (an AppendDurably) takes them along.
Status OverwriteInPlace(const DirectoryHandle& dir, const std::string& name, uint64_t offset, const std::string& bytes);
// Cuts the file to `size` bytes and flushes it.
Status TruncateDurably(const std::string& path, uint64_t size);
Status TruncateDurably(const DirectoryHandle& dir, const std::string& name, uint64_t size);

// Whether a failure is the host's "not allowed" (a permission, an attribute).
bool IsDenied(const Status& status);
// Whether this user may write the file `name` in the directory (or make it,
// where it is missing).
bool MayWrite(const DirectoryHandle& dir, const std::string& name);
// How this user comes to write a drive it may not: the set-up of a drive
// shared by a group, or the owner to run as; for a message.
std::string HowToShare(const DirectoryHandle& dir);

// Past a file-size limit a write fails (and is reported) instead of the host
// ending the tool halfway.
void KeepFileSizeLimitFromEndingTheTool();

// The share (\\server\share) that `path` lies on, where it cannot be
// reached (no such share, or its server does not answer); empty for a path
// on no share or on one that answers. Only Windows has shares: elsewhere a
// path that begins with two backslashes is a name like any other.
std::string UnreachableShare(const std::string& path);
