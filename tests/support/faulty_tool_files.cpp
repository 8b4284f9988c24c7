/*
 * Stands between the tools and another set of file operations and makes chosen calls fail. Each
 * override hands its kind and path to Fault, which counts, decides and logs; on true the override
 * returns Failing(), on false it forwards its arguments to the wrapped operation. Made and Failed
 * read the log that Fault builds, in call order. The count and the log last as long as the object,
 * so the numbers run on from one edit to the next.
 */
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
  // Reached only by a value outside the enumeration. With no default label, a compiler can warn
  // when a new enumerator lacks its case.
  return "?";
}

bool FaultyToolFiles::Fault(ToolFileOp op, const std::string& path) {
  bool fails = false;
  // With a kind set, other operations are logged but take no number. For kind Remove and `at` {2},
  // the calls Write, Remove, Flush, Remove fail at the last one, the second removal.
  if (!fault_.kind || *fault_.kind == op) {
    ++counted_;
    // Either rule is enough: `at` {2} with onwardFrom 5 fails 2, 5, 6 and so on. The test for
    // above 0 keeps the default 0 from failing everything.
    fails = fault_.at.count(counted_) > 0 || (fault_.onwardFrom > 0 && counted_ >= fault_.onwardFrom);
  }
  // Logged before the wrapped operation runs, so `failed` marks injected faults only; an error
  // that the wrapped operation itself returns leaves it false.
  calls_.push_back({op, path, fails});
  return fails;
}

// The path must equal the logged one exactly: what PathIn gives for a named file, dir.path for a
// directory flush, "" for an operation on a handle alone. True means that the call was passed on,
// not that it succeeded.
bool FaultyToolFiles::Made(ToolFileOp op, const std::string& path) const {
  for (const ToolFileCall& call : calls_)
    if (call.op == op && call.path == path && !call.failed) return true;
  return false;
}

// Returns copies, so the result stays valid while later calls make the log grow.
std::vector<ToolFileCall> FaultyToolFiles::Failed() const {
  std::vector<ToolFileCall> failed;
  for (const ToolFileCall& call : calls_)
    if (call.failed) failed.push_back(call);
  return failed;
}

Status FaultyToolFiles::CreateTemporary(const DirectoryHandle& dir, const std::string& name, intptr_t& handle,
                                        std::string& temp) {
  // The log gets the path of `name`, not that of the temporary. On a fault `handle` and `temp`
  // keep what the caller had in them.
  if (Fault(ToolFileOp::CreateTemporary, PathIn(dir, name))) return Failing();
  return ToolFileOperationsWrapper::CreateTemporary(dir, name, handle, temp);
}

Status FaultyToolFiles::WriteSome(intptr_t handle, const char* bytes, size_t size, size_t& wrote) {
  // Cleared ahead of the fault check, so a failed write reports no bytes written instead of the
  // caller's old value.
  wrote = 0;
  // Each call takes a number, so a file written in three pieces counts as three writes and can
  // fail between them.
  if (Fault(ToolFileOp::Write, "")) return Failing();
  return ToolFileOperationsWrapper::WriteSome(handle, bytes, size, wrote);
}

Status FaultyToolFiles::KeepReplaced(intptr_t handle, const DirectoryHandle& dir, const std::string& name) {
  if (Fault(ToolFileOp::KeepReplaced, PathIn(dir, name))) return Failing();
  return ToolFileOperationsWrapper::KeepReplaced(handle, dir, name);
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

Status FaultyToolFiles::ReplaceByTemporary(const DirectoryHandle& dir, const std::string& temp,
                                           const std::string& name) {
  // Logged under the name being replaced; the temporary's name does not appear in the log.
  if (Fault(ToolFileOp::ReplaceByTemporary, PathIn(dir, name))) return Failing();
  return ToolFileOperationsWrapper::ReplaceByTemporary(dir, temp, name);
}

Status FaultyToolFiles::Rename(const DirectoryHandle& dir, const std::string& from, const std::string& to) {
  // Only the new name is logged, so a test looking for a rename must ask for `to`, not `from`.
  if (Fault(ToolFileOp::Rename, PathIn(dir, to))) return Failing();
  return ToolFileOperationsWrapper::Rename(dir, from, to);
}

Status FaultyToolFiles::Remove(const DirectoryHandle& dir, const std::string& name) {
  if (Fault(ToolFileOp::Remove, PathIn(dir, name))) return Failing();
  return ToolFileOperationsWrapper::Remove(dir, name);
}

Status FaultyToolFiles::Link(const DirectoryHandle& dir, const std::string& existing, const std::string& name) {
  // As with a rename, the log holds the new name and not the existing one.
  if (Fault(ToolFileOp::Link, PathIn(dir, name))) return Failing();
  return ToolFileOperationsWrapper::Link(dir, existing, name);
}

Status FaultyToolFiles::SyncDirectory(const DirectoryHandle& dir) {
  if (Fault(ToolFileOp::SyncDirectory, dir.path)) return Failing();
  return ToolFileOperationsWrapper::SyncDirectory(dir);
}

Status FaultyToolFiles::AppendDurably(const DirectoryHandle& dir, const std::string& name, const std::string& start,
                                      const std::string& bytes, uint64_t& offset) {
  // The whole append is one operation with one number, so a fault here leaves none of `bytes`
  // written and `offset` untouched.
  if (Fault(ToolFileOp::Append, PathIn(dir, name))) return Failing();
  return ToolFileOperationsWrapper::AppendDurably(dir, name, start, bytes, offset);
}

Status FaultyToolFiles::OverwriteDurably(const DirectoryHandle& dir, const std::string& name, uint64_t offset,
                                         const std::string& bytes) {
  if (Fault(ToolFileOp::Overwrite, PathIn(dir, name))) return Failing();
  return ToolFileOperationsWrapper::OverwriteDurably(dir, name, offset, bytes);
}

// Counted as an overwrite like the durable one: a table that fails the
// ledger's marks fails both.
Status FaultyToolFiles::OverwriteInPlace(const DirectoryHandle& dir, const std::string& name, uint64_t offset,
                                         const std::string& bytes) {
  if (Fault(ToolFileOp::Overwrite, PathIn(dir, name))) return Failing();
  return ToolFileOperationsWrapper::OverwriteInPlace(dir, name, offset, bytes);
}

Status FaultyToolFiles::TruncateDurably(const DirectoryHandle& dir, const std::string& name, uint64_t size) {
  if (Fault(ToolFileOp::Truncate, PathIn(dir, name))) return Failing();
  return ToolFileOperationsWrapper::TruncateDurably(dir, name, size);
}

Status FaultyToolFiles::OpenLockFile(const DirectoryHandle& dir, const std::string& name, bool create,
                                     intptr_t& handle) {
  if (Fault(ToolFileOp::OpenLock, PathIn(dir, name))) return Failing();
  return ToolFileOperationsWrapper::OpenLockFile(dir, name, create, handle);
}

Status FaultyToolFiles::TryLock(intptr_t handle, bool exclusive) {
  // Logged without a path, so the log alone does not say which file the lock is on.
  if (Fault(ToolFileOp::TryLock, "")) return Failing();
  return ToolFileOperationsWrapper::TryLock(handle, exclusive);
}
