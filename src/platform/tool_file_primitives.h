// What each host implements under tool_files.h and the drop file's read: the
// size and one read of an open file, the directory's open, and the seam's
// operations (HostToolFiles). The loops of a read, the lock's wait and the
// steps of an atomic write are tool_files.cpp's, once for every host, over
// the operations in use (tool_file_operations.h). A primitive's failure holds the host's own words and no path
// unless it says so: the caller names the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/status.h"
#include "platform/tool_file_operations.h"
#include "platform/tool_files.h"

// The whole size of an open file.
Status HostFileSize(intptr_t handle, uint64_t& size);
// One read of at most `size` bytes from `offset`; `got` is 0 at the end.
Status HostReadAt(intptr_t handle, uint64_t offset, char* into, size_t size, size_t& got);

// At most `limit` bytes from `offset` of an open file (fewer at its end), and
// its whole size; the message is "PATH: why". Every file the tools read, the
// drop file too, is read by this one loop.
Status ReadOpenFile(intptr_t handle, const std::string& path, uint64_t offset, size_t limit, std::string& bytes,
                    uint64_t& size);

// The directory opened and closed.
Status HostOpenDirectory(const std::string& path, intptr_t& handle);
void HostCloseDirectory(intptr_t handle);
// Whether the file locked is still the one of that name: a command that made
// the lock file where no drive came of it removes it again, and a lock on a
// removed file locks nothing.
bool HostLockStillNamed(intptr_t handle, const DirectoryHandle& dir, const std::string& name);

// tool_files.h's FactsOf, PathExists and ReplaceRefusal of a path, as this
// host answers them.
PathFacts HostFactsOf(const std::string& path);
bool HostPathExists(const std::string& path);
Status HostReplaceRefusal(const std::string& path);

// What an atomic write of `path` writes to: a file it replaces (or makes),
// the null device (which keeps nothing), or a device it refuses (`refusal`
// says why, naming the path).
enum class WriteTarget { File, NullDevice, Refused };
WriteTarget HostWriteTarget(const std::string& path, Status& refusal);

// This host's operations of the seam (tool_file_operations.h), each written
// once, in the host's file: what each does is said here.
class HostToolFiles final : public ToolFileOperations {
 public:
  // HostOpenDirectory, HostCloseDirectory, HostFactsOf, HostPathExists,
  // HostLockStillNamed, and the refusal of the file's path (HostReplaceRefusal).
  Status OpenDirectory(const std::string& path, intptr_t& handle) override;
  void CloseDirectory(intptr_t handle) override;
  PathFacts FactsOfPath(const std::string& path) override;
  bool PathNamed(const std::string& path) override;
  bool LockStillNamed(intptr_t handle, const DirectoryHandle& dir, const std::string& name) override;
  Status ReplaceRefusal(const DirectoryHandle& dir, const std::string& name) override;
  // tool_files.h's FactsOf, ListNames and ReadFileRange of a name in the directory.
  PathFacts Facts(const DirectoryHandle& dir, const std::string& name) override;
  Status List(const DirectoryHandle& dir, std::vector<std::string>& names) override;
  Status ReadRange(const DirectoryHandle& dir, const std::string& name, uint64_t offset, size_t limit, Names names,
                   std::string& bytes, uint64_t& size) override;
  // Makes a temporary beside `name` (NAME and six letters or digits), made
  // only where no name is, open for writing; `temp` is its name. The message
  // names the file and the fix.
  Status CreateTemporary(const DirectoryHandle& dir, const std::string& name, intptr_t& handle,
                         std::string& temp) override;
  // One write of at most `size` bytes where the file stands; a write that
  // takes nothing fails.
  Status WriteSome(intptr_t handle, const char* bytes, size_t size, size_t& wrote) override;
  // Gives the temporary what it keeps of the file it replaces, where the host
  // does not give it at the replace (POSIX: the owner, the group, the mode; a
  // group's member keeps the group and mode and becomes the owner), and a new
  // file what the directory gives (its group's write bit and group; its
  // owner, for root): the message is "what failed: why".
  Status KeepReplaced(intptr_t handle, const DirectoryHandle& dir, const std::string& name) override;
  // Flushes the file's bytes to the disk.
  Status Flush(intptr_t handle) override;
  // Releases the handle; an error of the release itself is returned.
  Status Close(intptr_t handle) override;
  // Removes a temporary that no replace took.
  void DiscardTemporary(const DirectoryHandle& dir, const std::string& temp) override;
  // Puts the complete temporary in the place of `name`, keeping what the host
  // keeps of the file it replaces; the message is "PATH: cannot replace it: why".
  Status ReplaceByTemporary(const DirectoryHandle& dir, const std::string& temp, const std::string& name) override;
  // tool_files.h's RemoveFile, RenameFile, LinkFile, SyncDirectory,
  // AppendDurably, OverwriteDurably, OverwriteInPlace and TruncateDurably.
  Status Rename(const DirectoryHandle& dir, const std::string& from, const std::string& to) override;
  Status Remove(const DirectoryHandle& dir, const std::string& name) override;
  Status Link(const DirectoryHandle& dir, const std::string& existing, const std::string& name) override;
  Status SyncDirectory(const DirectoryHandle& dir) override;
  Status AppendDurably(const DirectoryHandle& dir, const std::string& name, const std::string& start,
                       const std::string& bytes, uint64_t& offset) override;
  Status OverwriteDurably(const DirectoryHandle& dir, const std::string& name, uint64_t offset,
                          const std::string& bytes) override;
  Status OverwriteInPlace(const DirectoryHandle& dir, const std::string& name, uint64_t offset,
                          const std::string& bytes) override;
  Status TruncateDurably(const DirectoryHandle& dir, const std::string& name, uint64_t size) override;
  // Opens the lock file `name`, making it where no name is when `create`:
  // done when it is open, Missing, or a failure with the whole message.
  Status OpenLockFile(const DirectoryHandle& dir, const std::string& name, bool create, intptr_t& handle) override;
  // One try for the lock, without waiting: done when it is held, Busy when
  // another holds it, or a failure with the host's words.
  Status TryLock(intptr_t handle, bool exclusive) override;
};
