// What each host implements under tool_files.h and the drop file's read: the
// opens, one read or write, a flush, one try for the lock, and the changes of
// a drive's files. The loops of a read, the lock's wait and the steps of an
// atomic write are tool_files.cpp's, once for every host; the changes go
// through the seam of tool_file_operations.h. A primitive's failure holds the host's own words and no path
// unless it says so: the caller names the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/status.h"
#include "platform/tool_files.h"

// The whole size of an open file.
Status HostFileSize(intptr_t handle, uint64_t& size);
// One read of at most `size` bytes from `offset`; `got` is 0 at the end.
Status HostReadAt(intptr_t handle, uint64_t offset, char* into, size_t size, size_t& got);
// One write of at most `size` bytes where the file stands; a write that
// takes nothing fails.
Status HostWriteSome(intptr_t handle, const char* bytes, size_t size, size_t& wrote);
// Flushes the file's bytes to the disk.
Status HostFlushFile(intptr_t handle);
// Releases the handle; an error of the release itself is returned.
Status HostCloseFile(intptr_t handle);

// At most `limit` bytes from `offset` of an open file (fewer at its end), and
// its whole size; the message is "PATH: why". Every file the tools read, the
// drop file too, is read by this one loop.
Status ReadOpenFile(intptr_t handle, const std::string& path, uint64_t offset, size_t limit, std::string& bytes,
                    uint64_t& size);

// The directory opened and closed; the facts of a name in it, its names, a
// part of a file in it (tool_files.h's FactsOf, ListNames, ReadFileRange).
Status HostOpenDirectory(const std::string& path, intptr_t& handle);
void HostCloseDirectory(intptr_t handle);
PathFacts HostFactsOf(const DirectoryHandle& dir, const std::string& name);
Status HostListNames(const DirectoryHandle& dir, std::vector<std::string>& names);
Status HostReadFileRange(const DirectoryHandle& dir, const std::string& name, uint64_t offset, size_t limit,
                         Names names, std::string& bytes, uint64_t& size);

// Opens the lock file `name`, making it where no name is when `create`:
// Taken when it is open, Missing, or Failed with the whole message.
LockOutcome HostOpenLockFile(const DirectoryHandle& dir, const std::string& name, bool create, intptr_t& handle);
// One try for the lock, without waiting: Taken, Busy, or Failed with the
// host's words in `status`.
LockResult HostTryLock(intptr_t handle, bool exclusive, Status& status);
// Whether the file locked is still the one of that name: a command that made
// the lock file where no drive came of it removes it again, and a lock on a
// removed file locks nothing.
bool HostLockStillNamed(intptr_t handle, const DirectoryHandle& dir, const std::string& name);

// What an atomic write of `path` writes to: a file it replaces (or makes),
// the null device (which keeps nothing), or a device it refuses (`refusal`
// says why, naming the path).
enum class WriteTarget { File, NullDevice, Refused };
WriteTarget HostWriteTarget(const std::string& path, Status& refusal);
// Makes a temporary beside `name` (NAME and six letters or digits), made
// only where no name is, open for writing; `temp` is its name. The message
// names the file and the fix.
Status HostCreateTemporary(const DirectoryHandle& dir, const std::string& name, intptr_t& handle, std::string& temp);
// Gives the temporary what it keeps of the file it replaces, where the host
// does not give it at the replace (POSIX: the owner, the group, the mode; a
// group's member keeps the group and mode and becomes the owner), and a new
// file what the directory gives (its group's write bit and group; its
// owner, for root): the message is "what failed: why".
Status HostKeepReplaced(intptr_t handle, const DirectoryHandle& dir, const std::string& name);
// Removes a temporary that no replace took.
void HostDiscardTemporary(const DirectoryHandle& dir, const std::string& temp);
// Puts the complete temporary in the place of `name`, keeping what the host
// keeps of the file it replaces; the message is "PATH: cannot replace it: why".
Status HostReplaceByTemporary(const DirectoryHandle& dir, const std::string& temp, const std::string& name);

// The host's own of RemoveFile, RenameFile, LinkFile, SyncDirectory,
// AppendDurably, OverwriteDurably and TruncateDurably (tool_files.h).
Status HostRemoveFile(const DirectoryHandle& dir, const std::string& name);
Status HostRenameFile(const DirectoryHandle& dir, const std::string& from, const std::string& to);
Status HostLinkFile(const DirectoryHandle& dir, const std::string& existing, const std::string& name);
Status HostSyncDirectory(const DirectoryHandle& dir);
Status HostAppendDurably(const DirectoryHandle& dir, const std::string& name, const std::string& start,
                         const std::string& bytes, uint64_t& offset);
Status HostOverwriteDurably(const DirectoryHandle& dir, const std::string& name, uint64_t offset,
                           const std::string& bytes);
Status HostTruncateDurably(const DirectoryHandle& dir, const std::string& name, uint64_t size);
