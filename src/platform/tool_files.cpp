// The host-neutral halves of the tools' files: the loop of every read, the
// lock's wait, and the steps of an atomic write, over each host's primitives;
// each change of a file through the operations a test has put in place, when
// it has (tool_file_operations.h). The programs never do, and pay for the
// seam with one test of a pointer per operation.
#include "platform/tool_files.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/tool_file_operations.h"
#include "platform/tool_file_primitives.h"

ToolFileOperations* g_toolFileOperations = nullptr;

void UseToolFileOperations(ToolFileOperations& operations) { g_toolFileOperations = &operations; }

Status RemoveFile(const std::string& path) {
  return g_toolFileOperations != nullptr ? g_toolFileOperations->Remove(path) : HostRemoveFile(path);
}

Status RenameFile(const std::string& from, const std::string& to) {
  return g_toolFileOperations != nullptr ? g_toolFileOperations->Rename(from, to) : HostRenameFile(from, to);
}

Status LinkFile(const std::string& existing, const std::string& name) {
  return g_toolFileOperations != nullptr ? g_toolFileOperations->Link(existing, name) : HostLinkFile(existing, name);
}

Status SyncDirectory(const std::string& dir) {
  return g_toolFileOperations != nullptr ? g_toolFileOperations->SyncDirectory(dir) : HostSyncDirectory(dir);
}

Status AppendDurably(const std::string& path, const std::string& start, const std::string& bytes, uint64_t& offset) {
  return g_toolFileOperations != nullptr ? g_toolFileOperations->AppendDurably(path, start, bytes, offset)
                                         : HostAppendDurably(path, start, bytes, offset);
}

Status OverwriteDurably(const std::string& path, uint64_t offset, const std::string& bytes) {
  return g_toolFileOperations != nullptr ? g_toolFileOperations->OverwriteDurably(path, offset, bytes)
                                         : HostOverwriteDurably(path, offset, bytes);
}

Status OverwriteInPlace(const std::string& path, uint64_t offset, const std::string& bytes) {
  return g_toolFileOperations != nullptr ? g_toolFileOperations->OverwriteInPlace(path, offset, bytes)
                                         : HostOverwriteInPlace(path, offset, bytes);
}

Status TruncateDurably(const std::string& path, uint64_t size) {
  return g_toolFileOperations != nullptr ? g_toolFileOperations->TruncateDurably(path, size)
                                         : HostTruncateDurably(path, size);
}

namespace {

Status CreateTemporary(const std::string& path, intptr_t& handle, std::string& temp) {
  return g_toolFileOperations != nullptr ? g_toolFileOperations->CreateTemporary(path, handle, temp)
                                         : HostCreateTemporary(path, handle, temp);
}

Status WriteSome(intptr_t handle, const char* bytes, size_t size, size_t& wrote) {
  return g_toolFileOperations != nullptr ? g_toolFileOperations->WriteSome(handle, bytes, size, wrote)
                                         : HostWriteSome(handle, bytes, size, wrote);
}

Status KeepReplaced(intptr_t handle, const std::string& path) {
  return g_toolFileOperations != nullptr ? g_toolFileOperations->KeepReplaced(handle, path)
                                         : HostKeepReplaced(handle, path);
}

Status Flush(intptr_t handle) {
  return g_toolFileOperations != nullptr ? g_toolFileOperations->Flush(handle) : HostFlushFile(handle);
}

Status Close(intptr_t handle) {
  return g_toolFileOperations != nullptr ? g_toolFileOperations->Close(handle) : HostCloseFile(handle);
}

Status ReplaceByTemporary(const std::string& temp, const std::string& path) {
  return g_toolFileOperations != nullptr ? g_toolFileOperations->ReplaceByTemporary(temp, path)
                                         : HostReplaceByTemporary(temp, path);
}

LockOutcome OpenLockFile(const std::string& path, bool create, intptr_t& handle) {
  return g_toolFileOperations != nullptr ? g_toolFileOperations->OpenLockFile(path, create, handle)
                                         : HostOpenLockFile(path, create, handle);
}

LockResult TryLock(intptr_t handle, bool exclusive, Status& status) {
  return g_toolFileOperations != nullptr ? g_toolFileOperations->TryLock(handle, exclusive, status)
                                         : HostTryLock(handle, exclusive, status);
}

Status Naming(const std::string& path, const std::string& what, const Status& status) {
  return Failure(path + ": " + what + status.message, status.hostError);
}

}  // namespace

Status ReadOpenFile(intptr_t handle, const std::string& path, uint64_t offset, size_t limit, std::string& bytes,
                    uint64_t& size) {
  bytes.clear();
  size = 0;
  Status status = HostFileSize(handle, size);
  if (!status.ok()) return Naming(path, "", status);
  if (offset < size) bytes.resize(static_cast<size_t>(std::min<uint64_t>(limit, size - offset)));
  size_t got = 0;
  while (status.ok() && got < bytes.size()) {
    size_t n = 0;
    status = HostReadAt(handle, offset + got, bytes.data() + got, bytes.size() - got, n);
    if (n == 0) break;
    got += n;
  }
  bytes.resize(got);
  return status.ok() ? Done() : Naming(path, "", status);
}

LockOutcome TakeLock(const std::string& path, bool create, bool exclusive, int waitMilliseconds, FileLock& lock) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
  for (;;) {
    intptr_t handle = -1;
    LockOutcome opened = OpenLockFile(path, create, handle);
    if (opened.result != LockResult::Taken) return opened;
    // The host frees the lock when its holder ends in any way.
    for (;;) {
      Status status;
      LockResult tried = TryLock(handle, exclusive, status);
      if (tried == LockResult::Taken) break;
      if (tried == LockResult::Failed) {
        (void)Close(handle);
        return {LockResult::Failed, Naming(path, "cannot lock it: ", status)};
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        (void)Close(handle);
        return {LockResult::Busy, Done()};
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (HostLockStillNamed(handle, path)) {
      lock.handle = handle;
      return {LockResult::Taken, Done()};
    }
    (void)Close(handle);
  }
}

void ReleaseLock(FileLock& lock) {
  if (lock.handle != -1) (void)Close(lock.handle);
  lock.handle = -1;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    ReleaseLock(*this);
    handle = other.handle;
    other.handle = -1;
  }
  return *this;
}

FileLock::~FileLock() { ReleaseLock(*this); }

Status PrepareFile(const std::string& path, const std::string& bytes, PendingFile& pending) {
  // Refused before the temporary is made, so none is left that nothing can remove.
  Status status = ReplaceRefusal(path);
  if (!status.ok()) return status;
  intptr_t handle = -1;
  std::string temp;
  status = CreateTemporary(path, handle, temp);
  if (!status.ok()) return status;
  const char* what = "cannot write: ";
  for (size_t done = 0; status.ok() && done < bytes.size();) {
    size_t wrote = 0;
    status = WriteSome(handle, bytes.data() + done, bytes.size() - done, wrote);
    done += wrote;
  }
  if (status.ok()) {
    what = "";
    status = KeepReplaced(handle, path);
  }
  if (status.ok()) {
    what = "cannot flush it to the disk: ";
    status = Flush(handle);
  }
  if (status.ok()) {
    what = "cannot close: ";
    status = Close(handle);
  } else {
    (void)Close(handle);
  }
  if (!status.ok()) {
    HostDiscardTemporary(temp);
    return Naming(path, what, status);
  }
  pending = {path, temp};
  return Done();
}

Status CommitFile(const PendingFile& pending, bool& replaced) {
  replaced = false;
  Status status = ReplaceByTemporary(pending.temp, pending.path);
  if (!status.ok()) {
    HostDiscardTemporary(pending.temp);
    return status;
  }
  replaced = true;
  return SyncDirectory(ParentOf(pending.path));
}

void DiscardFile(const PendingFile& pending) { HostDiscardTemporary(pending.temp); }

Status WriteFileAtomically(const std::string& path, const std::string& bytes) {
  // A device is written to, never replaced: a rename over /dev/null would put
  // a file in its place for every program, and a temporary beside NUL would
  // be NUL again.
  Status refusal;
  switch (HostWriteTarget(path, refusal)) {
    case WriteTarget::NullDevice:
      return Done();
    case WriteTarget::Refused:
      return refusal;
    case WriteTarget::File:
      break;
  }
  PendingFile pending;
  Status status = PrepareFile(path, bytes, pending);
  bool replaced = false;
  return status.ok() ? CommitFile(pending, replaced) : status;
}
