// The seam of the tools' file operations that change a drive: every step of
// an edit, of a pledge's recording and of a repair (the temporary's create,
// writes, flush and close, the replace, a rename, a remove, a second name, a
// directory's flush, the ledger's durable append, overwrite and cut, the
// lock's open and try) goes through the operations in use, which are the
// host's own unless a test has put others in their place (a wrapper over the
// host's that fails an operation on request, say). Each returns what the
// function of tool_files.h or tool_file_primitives.h of that name returns;
// the reads and the facts of a path are never faulted and go to the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/status.h"
#include "platform/tool_files.h"

class ToolFileOperations {
 public:
  // As HostCreateTemporary, HostWriteSome, HostKeepReplaced, HostFlushFile
  // and HostCloseFile (tool_file_primitives.h) describe them. A close that
  // fails has let go of the handle all the same.
  virtual Status CreateTemporary(const std::string& path, intptr_t& handle, std::string& temp) = 0;
  virtual Status WriteSome(intptr_t handle, const char* bytes, size_t size, size_t& wrote) = 0;
  virtual Status KeepReplaced(intptr_t handle, const std::string& path) = 0;
  virtual Status Flush(intptr_t handle) = 0;
  virtual Status Close(intptr_t handle) = 0;
  // The complete temporary put in the place of `path` (the commit of
  // CommitFile, before its directory's flush).
  virtual Status ReplaceByTemporary(const std::string& temp, const std::string& path) = 0;
  // As RenameFile, RemoveFile, LinkFile, SyncDirectory, AppendDurably,
  // OverwriteDurably, OverwriteInPlace and TruncateDurably (tool_files.h)
  // describe them.
  virtual Status Rename(const std::string& from, const std::string& to) = 0;
  virtual Status Remove(const std::string& path) = 0;
  virtual Status Link(const std::string& existing, const std::string& name) = 0;
  virtual Status SyncDirectory(const std::string& dir) = 0;
  virtual Status AppendDurably(const std::string& path, const std::string& start, const std::string& bytes,
                               uint64_t& offset) = 0;
  virtual Status OverwriteDurably(const std::string& path, uint64_t offset, const std::string& bytes) = 0;
  virtual Status OverwriteInPlace(const std::string& path, uint64_t offset, const std::string& bytes) = 0;
  virtual Status TruncateDurably(const std::string& path, uint64_t size) = 0;
  // As HostOpenLockFile and HostTryLock describe them.
  virtual LockOutcome OpenLockFile(const std::string& path, bool create, intptr_t& handle) = 0;
  virtual LockResult TryLock(intptr_t handle, bool exclusive, Status& status) = 0;

 protected:
  // Never deleted through the seam: the host's are static, a test's its own.
  ~ToolFileOperations() = default;
};

// Operations that hand every call to `target`: a test overrides those it
// wants to change.
class ToolFileOperationsWrapper : public ToolFileOperations {
 public:
  explicit ToolFileOperationsWrapper(ToolFileOperations& target) : target_(target) {}

  Status CreateTemporary(const std::string& path, intptr_t& handle, std::string& temp) override {
    return target_.CreateTemporary(path, handle, temp);
  }
  Status WriteSome(intptr_t handle, const char* bytes, size_t size, size_t& wrote) override {
    return target_.WriteSome(handle, bytes, size, wrote);
  }
  Status KeepReplaced(intptr_t handle, const std::string& path) override { return target_.KeepReplaced(handle, path); }
  Status Flush(intptr_t handle) override { return target_.Flush(handle); }
  Status Close(intptr_t handle) override { return target_.Close(handle); }
  Status ReplaceByTemporary(const std::string& temp, const std::string& path) override {
    return target_.ReplaceByTemporary(temp, path);
  }
  Status Rename(const std::string& from, const std::string& to) override { return target_.Rename(from, to); }
  Status Remove(const std::string& path) override { return target_.Remove(path); }
  Status Link(const std::string& existing, const std::string& name) override { return target_.Link(existing, name); }
  Status SyncDirectory(const std::string& dir) override { return target_.SyncDirectory(dir); }
  Status AppendDurably(const std::string& path, const std::string& start, const std::string& bytes,
                       uint64_t& offset) override {
    return target_.AppendDurably(path, start, bytes, offset);
  }
  Status OverwriteDurably(const std::string& path, uint64_t offset, const std::string& bytes) override {
    return target_.OverwriteDurably(path, offset, bytes);
  }
  Status OverwriteInPlace(const std::string& path, uint64_t offset, const std::string& bytes) override {
    return target_.OverwriteInPlace(path, offset, bytes);
  }
  Status TruncateDurably(const std::string& path, uint64_t size) override {
    return target_.TruncateDurably(path, size);
  }
  LockOutcome OpenLockFile(const std::string& path, bool create, intptr_t& handle) override {
    return target_.OpenLockFile(path, create, handle);
  }
  LockResult TryLock(intptr_t handle, bool exclusive, Status& status) override {
    return target_.TryLock(handle, exclusive, status);
  }

 protected:
  ~ToolFileOperationsWrapper() = default;

 private:
  ToolFileOperations& target_;
};

// This host's operations, over its primitives (tool_file_primitives.h), as an
// object of the seam for a test's wrapper to hand its calls to. The programs
// never ask for it, so they link neither it nor its table of virtual
// functions.
ToolFileOperations& DefaultToolFileOperations();
// The operations the tools' edits go through: the host's, unless a test has
// chosen others with UseToolFileOperations (the programs never do). A test
// that is done puts DefaultToolFileOperations() back.
ToolFileOperations& CurrentToolFileOperations();
void UseToolFileOperations(ToolFileOperations& operations);
