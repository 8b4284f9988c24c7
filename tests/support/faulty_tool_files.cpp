#include "support/faulty_tool_files.h"

const char* ToolFileOpName(ToolFileOp op) {
  switch (op) {
    case ToolFileOp::CreateTemporary:
      return "create the temporary";
    case ToolFileOp::Write:
      return "write";
    case ToolFileOp::KeepReplaced:
      return "keep the replaced file's owner and mode";
    case ToolFileOp::Flush:
      return "flush";
    case ToolFileOp::Close:
      return "close";
    case ToolFileOp::ReplaceByTemporary:
      return "replace by the temporary";
    case ToolFileOp::Rename:
      return "rename";
    case ToolFileOp::Remove:
      return "remove";
    case ToolFileOp::Link:
      return "second name";
    case ToolFileOp::SyncDirectory:
      return "flush the directory";
    case ToolFileOp::Append:
      return "append durably";
    case ToolFileOp::Overwrite:
      return "overwrite durably";
    case ToolFileOp::Truncate:
      return "cut durably";
    case ToolFileOp::OpenLock:
      return "open the lock file";
    case ToolFileOp::TryLock:
      return "try the lock";
  }
  return "?";
}

bool FaultyToolFiles::Fault(ToolFileOp op, const std::string& path) {
  bool fails = false;
  if (!fault_.kind || *fault_.kind == op) {
    ++counted_;
    fails = fault_.at.count(counted_) > 0 || (fault_.onwardFrom > 0 && counted_ >= fault_.onwardFrom);
  }
  calls_.push_back({op, path, fails});
  return fails;
}

bool FaultyToolFiles::Made(ToolFileOp op, const std::string& path) const {
  for (const ToolFileCall& call : calls_)
    if (call.op == op && call.path == path && !call.failed) return true;
  return false;
}

std::vector<ToolFileCall> FaultyToolFiles::Failed() const {
  std::vector<ToolFileCall> failed;
  for (const ToolFileCall& call : calls_)
    if (call.failed) failed.push_back(call);
  return failed;
}

Status FaultyToolFiles::CreateTemporary(const std::string& path, intptr_t& handle, std::string& temp) {
  if (Fault(ToolFileOp::CreateTemporary, path)) return Failing();
  return ToolFileOperationsWrapper::CreateTemporary(path, handle, temp);
}

Status FaultyToolFiles::WriteSome(intptr_t handle, const char* bytes, size_t size, size_t& wrote) {
  wrote = 0;
  if (Fault(ToolFileOp::Write, "")) return Failing();
  return ToolFileOperationsWrapper::WriteSome(handle, bytes, size, wrote);
}

Status FaultyToolFiles::KeepReplaced(intptr_t handle, const std::string& path) {
  if (Fault(ToolFileOp::KeepReplaced, path)) return Failing();
  return ToolFileOperationsWrapper::KeepReplaced(handle, path);
}

Status FaultyToolFiles::Flush(intptr_t handle) {
  if (Fault(ToolFileOp::Flush, "")) return Failing();
  return ToolFileOperationsWrapper::Flush(handle);
}

Status FaultyToolFiles::Close(intptr_t handle) {
  if (Fault(ToolFileOp::Close, "")) {
    // The handle goes whatever happens; the failed close is the error.
    (void)ToolFileOperationsWrapper::Close(handle);
    return Failing();
  }
  return ToolFileOperationsWrapper::Close(handle);
}

Status FaultyToolFiles::ReplaceByTemporary(const std::string& temp, const std::string& path) {
  if (Fault(ToolFileOp::ReplaceByTemporary, path)) return Failing();
  return ToolFileOperationsWrapper::ReplaceByTemporary(temp, path);
}

Status FaultyToolFiles::Rename(const std::string& from, const std::string& to) {
  if (Fault(ToolFileOp::Rename, to)) return Failing();
  return ToolFileOperationsWrapper::Rename(from, to);
}

Status FaultyToolFiles::Remove(const std::string& path) {
  if (Fault(ToolFileOp::Remove, path)) return Failing();
  return ToolFileOperationsWrapper::Remove(path);
}

Status FaultyToolFiles::Link(const std::string& existing, const std::string& name) {
  if (Fault(ToolFileOp::Link, name)) return Failing();
  return ToolFileOperationsWrapper::Link(existing, name);
}

Status FaultyToolFiles::SyncDirectory(const std::string& dir) {
  if (Fault(ToolFileOp::SyncDirectory, dir)) return Failing();
  return ToolFileOperationsWrapper::SyncDirectory(dir);
}

Status FaultyToolFiles::AppendDurably(const std::string& path, const std::string& start, const std::string& bytes,
                                      uint64_t& offset) {
  if (Fault(ToolFileOp::Append, path)) return Failing();
  return ToolFileOperationsWrapper::AppendDurably(path, start, bytes, offset);
}

Status FaultyToolFiles::OverwriteDurably(const std::string& path, uint64_t offset, const std::string& bytes) {
  if (Fault(ToolFileOp::Overwrite, path)) return Failing();
  return ToolFileOperationsWrapper::OverwriteDurably(path, offset, bytes);
}

// Counted as an overwrite like the durable one: a table that fails the
// ledger's marks fails both.
Status FaultyToolFiles::OverwriteInPlace(const std::string& path, uint64_t offset, const std::string& bytes) {
  if (Fault(ToolFileOp::Overwrite, path)) return Failing();
  return ToolFileOperationsWrapper::OverwriteInPlace(path, offset, bytes);
}

Status FaultyToolFiles::TruncateDurably(const std::string& path, uint64_t size) {
  if (Fault(ToolFileOp::Truncate, path)) return Failing();
  return ToolFileOperationsWrapper::TruncateDurably(path, size);
}

LockOutcome FaultyToolFiles::OpenLockFile(const std::string& path, bool create, intptr_t& handle) {
  if (Fault(ToolFileOp::OpenLock, path)) return {LockResult::Failed, Failing()};
  return ToolFileOperationsWrapper::OpenLockFile(path, create, handle);
}

LockResult FaultyToolFiles::TryLock(intptr_t handle, bool exclusive, Status& status) {
  if (Fault(ToolFileOp::TryLock, "")) {
    status = Failing();
    return LockResult::Failed;
  }
  return ToolFileOperationsWrapper::TryLock(handle, exclusive, status);
}
