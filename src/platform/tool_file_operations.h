// The seam of the tools' files, in one object: every step of an edit, of a
// pledge's recording and of a repair (the temporary's create, writes, flush
// and close, the replace, a rename, a remove, a second name, a directory's
// flush, the ledger's durable append, overwrite and cut, the lock's open and
// try), and the reads and facts of the names in a drive's directory (the
// directory's open, a path's facts, the lock's check of its name and a
// replace's refusal too), go through the operations in use: the host's own unless a test has put others
// in their place (a wrapper over the host's that fails an operation on
// request, say), in LevelDB's Env manner. Every name is one in a directory
// held open (DirectoryHandle). Each returns what the function of
// tool_files.h of that name returns, or what HostToolFiles says of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/status.h"
#include "platform/tool_files.h"

class ToolFileOperations {
 public:
  // A directory opened (its handle never -1) and closed, as OpenDirectory
  // and DirectoryHandle's end describe them.
  virtual Status OpenDirectory(const std::string& path, intptr_t& handle) = 0;
  virtual void CloseDirectory(intptr_t handle) = 0;
  // tool_files.h's FactsOf and PathExists of a path.
  virtual PathFacts FactsOfPath(const std::string& path) = 0;
  virtual bool PathNamed(const std::string& path) = 0;
  // The facts of a name, the names of the directory, a part of a file.
  virtual PathFacts Facts(const DirectoryHandle& dir, const std::string& name) = 0;
  virtual Status List(const DirectoryHandle& dir, std::vector<std::string>& names) = 0;
  virtual Status ReadRange(const DirectoryHandle& dir, const std::string& name, uint64_t offset, size_t limit,
                           Names names, std::string& bytes, uint64_t& size) = 0;
  // The steps of a replace, as HostToolFiles (tool_file_primitives.h)
  // describes them. A close that fails has let go of the handle all the same.
  virtual Status CreateTemporary(const DirectoryHandle& dir, const std::string& name, intptr_t& handle,
                                 std::string& temp) = 0;
  virtual Status WriteSome(intptr_t handle, const char* bytes, size_t size, size_t& wrote) = 0;
  virtual Status KeepReplaced(intptr_t handle, const DirectoryHandle& dir, const std::string& name) = 0;
  virtual Status Flush(intptr_t handle) = 0;
  virtual Status Close(intptr_t handle) = 0;
  // A temporary no replace took, removed (never faulted: it is the cleanup).
  virtual void DiscardTemporary(const DirectoryHandle& dir, const std::string& temp) = 0;
  // The complete temporary put in the place of `name` (the commit of
  // CommitFile, before its directory's flush).
  virtual Status ReplaceByTemporary(const DirectoryHandle& dir, const std::string& temp, const std::string& name) = 0;
  // As RenameFile, RemoveFile, LinkFile, SyncDirectory, AppendDurably,
  // OverwriteDurably, OverwriteInPlace and TruncateDurably (tool_files.h)
  // describe them.
  virtual Status Rename(const DirectoryHandle& dir, const std::string& from, const std::string& to) = 0;
  virtual Status Remove(const DirectoryHandle& dir, const std::string& name) = 0;
  virtual Status Link(const DirectoryHandle& dir, const std::string& existing, const std::string& name) = 0;
  virtual Status SyncDirectory(const DirectoryHandle& dir) = 0;
  virtual Status AppendDurably(const DirectoryHandle& dir, const std::string& name, const std::string& start,
                               const std::string& bytes, uint64_t& offset) = 0;
  virtual Status OverwriteDurably(const DirectoryHandle& dir, const std::string& name, uint64_t offset,
                                  const std::string& bytes) = 0;
  virtual Status OverwriteInPlace(const DirectoryHandle& dir, const std::string& name, uint64_t offset,
                                  const std::string& bytes) = 0;
  virtual Status TruncateDurably(const DirectoryHandle& dir, const std::string& name, uint64_t size) = 0;
  // The lock's open and one try, as HostToolFiles describes them.
  virtual Status OpenLockFile(const DirectoryHandle& dir, const std::string& name, bool create, intptr_t& handle) = 0;
  virtual Status TryLock(intptr_t handle, bool exclusive) = 0;
  // Whether the file locked is still the one of that name (the lock's wait
  // tries again when it is not).
  virtual bool LockStillNamed(intptr_t handle, const DirectoryHandle& dir, const std::string& name) = 0;
  // Why a replace of `name` is refused before anything is written, as
  // ReplaceRefusal describes it.
  virtual Status ReplaceRefusal(const DirectoryHandle& dir, const std::string& name) = 0;

 protected:
  // Never deleted through the seam: the host's are static, a test's its own.
  ~ToolFileOperations() = default;
};

// Operations that hand every call to `target`: a test overrides those it
// wants to change.
class ToolFileOperationsWrapper : public ToolFileOperations {
 public:
  explicit ToolFileOperationsWrapper(ToolFileOperations& target) : target_(target) {}

  Status OpenDirectory(const std::string& path, intptr_t& handle) override {
    return target_.OpenDirectory(path, handle);
  }
  void CloseDirectory(intptr_t handle) override { target_.CloseDirectory(handle); }
  PathFacts FactsOfPath(const std::string& path) override { return target_.FactsOfPath(path); }
  bool PathNamed(const std::string& path) override { return target_.PathNamed(path); }

  PathFacts Facts(const DirectoryHandle& dir, const std::string& name) override { return target_.Facts(dir, name); }
  Status List(const DirectoryHandle& dir, std::vector<std::string>& names) override { return target_.List(dir, names); }
  Status ReadRange(const DirectoryHandle& dir, const std::string& name, uint64_t offset, size_t limit, Names names,
                   std::string& bytes, uint64_t& size) override {
    return target_.ReadRange(dir, name, offset, limit, names, bytes, size);
  }
  Status CreateTemporary(const DirectoryHandle& dir, const std::string& name, intptr_t& handle,
                         std::string& temp) override {
    return target_.CreateTemporary(dir, name, handle, temp);
  }
  Status WriteSome(intptr_t handle, const char* bytes, size_t size, size_t& wrote) override {
    return target_.WriteSome(handle, bytes, size, wrote);
  }
  Status KeepReplaced(intptr_t handle, const DirectoryHandle& dir, const std::string& name) override {
    return target_.KeepReplaced(handle, dir, name);
  }
  Status Flush(intptr_t handle) override { return target_.Flush(handle); }
  Status Close(intptr_t handle) override { return target_.Close(handle); }
  void DiscardTemporary(const DirectoryHandle& dir, const std::string& temp) override {
    target_.DiscardTemporary(dir, temp);
  }
  Status ReplaceByTemporary(const DirectoryHandle& dir, const std::string& temp, const std::string& name) override {
    return target_.ReplaceByTemporary(dir, temp, name);
  }
  Status Rename(const DirectoryHandle& dir, const std::string& from, const std::string& to) override {
    return target_.Rename(dir, from, to);
  }
  Status Remove(const DirectoryHandle& dir, const std::string& name) override { return target_.Remove(dir, name); }
  Status Link(const DirectoryHandle& dir, const std::string& existing, const std::string& name) override {
    return target_.Link(dir, existing, name);
  }
  Status SyncDirectory(const DirectoryHandle& dir) override { return target_.SyncDirectory(dir); }
  Status AppendDurably(const DirectoryHandle& dir, const std::string& name, const std::string& start,
                       const std::string& bytes, uint64_t& offset) override {
    return target_.AppendDurably(dir, name, start, bytes, offset);
  }
  Status OverwriteDurably(const DirectoryHandle& dir, const std::string& name, uint64_t offset,
                          const std::string& bytes) override {
    return target_.OverwriteDurably(dir, name, offset, bytes);
  }
  Status OverwriteInPlace(const DirectoryHandle& dir, const std::string& name, uint64_t offset,
                          const std::string& bytes) override {
    return target_.OverwriteInPlace(dir, name, offset, bytes);
  }
  Status TruncateDurably(const DirectoryHandle& dir, const std::string& name, uint64_t size) override {
    return target_.TruncateDurably(dir, name, size);
  }
  Status OpenLockFile(const DirectoryHandle& dir, const std::string& name, bool create, intptr_t& handle) override {
    return target_.OpenLockFile(dir, name, create, handle);
  }
  Status TryLock(intptr_t handle, bool exclusive) override { return target_.TryLock(handle, exclusive); }
  bool LockStillNamed(intptr_t handle, const DirectoryHandle& dir, const std::string& name) override {
    return target_.LockStillNamed(handle, dir, name);
  }
  Status ReplaceRefusal(const DirectoryHandle& dir, const std::string& name) override {
    return target_.ReplaceRefusal(dir, name);
  }

 protected:
  ~ToolFileOperationsWrapper() = default;

 private:
  ToolFileOperations& target_;
};

// This host's operations (HostToolFiles, tool_file_primitives.h): the ones
// in use unless a test has chosen others, and the object a test's wrapper
// hands its calls to.
ToolFileOperations& DefaultToolFileOperations();
// The operations the tools go through: the host's, unless a test has chosen
// others with UseToolFileOperations (the programs never do). A test that is
// done puts DefaultToolFileOperations() back.
ToolFileOperations& CurrentToolFileOperations();
void UseToolFileOperations(ToolFileOperations& operations);
