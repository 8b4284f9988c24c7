// The tools' file operations for tests: the host's own, except that chosen
// operations fail with a chosen host error, before they change anything (a
// failed close has let the handle go all the same). Operations are counted
// from 1, every kind or only one kind, and the failing ones are given by
// their numbers, or from a number on (a disk that has gone away). Every
// operation is logged with the path it names, so that a test can see what an
// edit did and that it touched nothing outside the drive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <set>
#include <string>
#include <vector>

#include "platform/tool_file_operations.h"

enum class ToolFileOp {
  CreateTemporary,
  Write,
  KeepReplaced,
  Flush,
  Close,
  ReplaceByTemporary,
  Rename,
  Remove,
  Link,
  SyncDirectory,
  Append,
  Overwrite,
  Truncate,
  OpenLock,
  TryLock,
};
const char* ToolFileOpName(ToolFileOp op);

struct ToolFault {
  std::set<long> at;               // the numbers of the operations that fail
  long onwardFrom = 0;             // and every one from this number on (0: none)
  std::optional<ToolFileOp> kind;  // counting only operations of this kind
  int hostError = 0;               // an errno value or a Windows error code
  std::string hostText;            // the host's words for it
};

struct ToolFileCall {
  ToolFileOp op;
  std::string path;  // the file or directory it names, as messages do ("" for one on a handle)
  bool failed = false;
};

class FaultyToolFiles : public ToolFileOperationsWrapper {
 public:
  FaultyToolFiles(ToolFileOperations& target, ToolFault fault)
      : ToolFileOperationsWrapper(target), fault_(std::move(fault)) {}

  Status CreateTemporary(const DirectoryHandle& dir, const std::string& name, intptr_t& handle,
                         std::string& temp) override;
  Status WriteSome(intptr_t handle, const char* bytes, size_t size, size_t& wrote) override;
  Status KeepReplaced(intptr_t handle, const DirectoryHandle& dir, const std::string& name) override;
  Status Flush(intptr_t handle) override;
  Status Close(intptr_t handle) override;
  Status ReplaceByTemporary(const DirectoryHandle& dir, const std::string& temp, const std::string& name) override;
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
  Status OpenLockFile(const DirectoryHandle& dir, const std::string& name, bool create, intptr_t& handle) override;
  Status TryLock(intptr_t handle, bool exclusive) override;

  const std::vector<ToolFileCall>& calls() const { return calls_; }
  // Whether an operation of that kind naming `path` was made without a fault.
  bool Made(ToolFileOp op, const std::string& path) const;
  // The calls that failed.
  std::vector<ToolFileCall> Failed() const;

 private:
  // Logs the call; true when it is to fail.
  bool Fault(ToolFileOp op, const std::string& path);
  Status Failing() const { return Failure(fault_.hostText, fault_.hostError); }

  ToolFault fault_;
  long counted_ = 0;
  std::vector<ToolFileCall> calls_;
};

// Puts `operations` in place of the tools' for as long as it lives, those
// in use before (the host's own, or a drive in memory) back after.
class UsingToolFiles {
 public:
  explicit UsingToolFiles(ToolFileOperations& operations) : before_(CurrentToolFileOperations()) {
    UseToolFileOperations(operations);
  }
  ~UsingToolFiles() { UseToolFileOperations(before_); }
  UsingToolFiles(const UsingToolFiles&) = delete;
  UsingToolFiles& operator=(const UsingToolFiles&) = delete;

 private:
  ToolFileOperations& before_;
};
