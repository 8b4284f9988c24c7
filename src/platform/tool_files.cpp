// The host-neutral halves of the tools' files: the loop of every read, the
// lock's wait, and the steps of an atomic write, over each host's primitives.
#include "platform/tool_files.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/tool_file_primitives.h"

namespace {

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
    LockOutcome opened = HostOpenLockFile(path, create, handle);
    if (opened.result != LockResult::Taken) return opened;
    // The host frees the lock when its holder ends in any way.
    for (;;) {
      Status status;
      LockResult tried = HostTryLock(handle, exclusive, status);
      if (tried == LockResult::Taken) break;
      if (tried == LockResult::Failed) {
        (void)HostCloseFile(handle);
        return {LockResult::Failed, Naming(path, "cannot lock it: ", status)};
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        (void)HostCloseFile(handle);
        return {LockResult::Busy, Done()};
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (HostLockStillNamed(handle, path)) {
      lock.handle = handle;
      return {LockResult::Taken, Done()};
    }
    (void)HostCloseFile(handle);
  }
}

void ReleaseLock(FileLock& lock) {
  if (lock.handle != -1) (void)HostCloseFile(lock.handle);
  lock.handle = -1;
}

Status PrepareFile(const std::string& path, const std::string& bytes, PendingFile& pending) {
  // Refused before the temporary is made, so none is left that nothing can remove.
  Status status = ReplaceRefusal(path);
  if (!status.ok()) return status;
  intptr_t handle = -1;
  std::string temp;
  status = HostCreateTemporary(path, handle, temp);
  if (!status.ok()) return status;
  const char* what = "cannot write: ";
  for (size_t done = 0; status.ok() && done < bytes.size();) {
    size_t wrote = 0;
    status = HostWriteSome(handle, bytes.data() + done, bytes.size() - done, wrote);
    done += wrote;
  }
  if (status.ok()) {
    what = "";
    status = HostKeepReplaced(handle, path);
  }
  if (status.ok()) {
    what = "cannot flush it to the disk: ";
    status = HostFlushFile(handle);
  }
  if (status.ok()) {
    what = "cannot close: ";
    status = HostCloseFile(handle);
  } else {
    (void)HostCloseFile(handle);
  }
  if (!status.ok()) {
    HostDiscardTemporary(temp);
    return Naming(path, what, status);
  }
  pending = {path, temp};
  return Done();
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
