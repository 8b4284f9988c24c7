// The host-neutral halves of the tools' files: the loop of every read, the
// lock's wait, and the steps of an atomic write, over the operations in use
// (tool_file_operations.h: the host's own, or a test's); the path's form of
// each change, which opens the directory that holds the path and acts on its
// last name there.
#include "platform/tool_files.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/tool_file_operations.h"
#include "platform/tool_file_primitives.h"

namespace {

// Carries out the tools' file work over a replaceable set of operations, which Ops() looks up
// afresh at each call. A call that names a path mostly goes through Holding, which opens the
// parent directory, and then into the overload that takes a DirectoryHandle and a name; that one
// calls Ops(). A safe write runs in a fixed order: PrepareFile leaves a flushed temporary and
// fills a PendingFile, then CommitFile renames it into place or DiscardFile removes it. TakeLock
// and ReleaseLock keep their state in the FileLock's handle, where -1 means none is held.
ToolFileOperations& Ops() { return CurrentToolFileOperations(); }

// Puts the path and the failed step before the host's words: "a.ctl", "cannot lock it: " and
// "denied" give "a.ctl: cannot lock it: denied". The host's error number is carried along.
Status Naming(const std::string& path, const std::string& what, const Status& status) {
  return Failure(path + ": " + what + status.message, status.hostError);
}

// The directory that holds `path`, open, and its last name there.
struct Held {
  // Shared, not owned outright, because PrepareFile stores it in a PendingFile, which needs the
  // directory open after this Held is gone.
  std::shared_ptr<DirectoryHandle> dir = std::make_shared<DirectoryHandle>();
  std::string name;
  Status status;
};
// A failure to open the directory is named by the file, with the host's
// words: "PATH: what why".
Held Holding(const std::string& path, const std::string& what = "") {
  Held held;
  held.name = LastNameOf(path);
  held.status = OpenDirectory(ParentOf(path), *held.dir);
  // The cut relies on OpenDirectory starting its message with exactly the parent and ": ". For the
  // parent "drive" it drops 5 + 2 = 7 characters and keeps only the host's reason.
  if (!held.status.ok()) {
    // OpenDirectory's message is "DIR: why".
    const std::string words = held.status.message.substr(ParentOf(path).size() + 2);
    held.status = Failure(path + ": " + what + words, held.status.hostError);
  }
  // Messages name the file as the caller did.
  held.dir->prefix = path.substr(0, path.size() - held.name.size());
  // Prefix and name together now give back the caller's path exactly: "./QVL.CTL" keeps its "./",
  // which the prefix OpenDirectory sets for "." would lose.
  return held;
}

}  // namespace

Status HostToolFiles::OpenDirectory(const std::string& path, intptr_t& handle) {
  return HostOpenDirectory(path, handle);
}
void HostToolFiles::CloseDirectory(intptr_t handle) { HostCloseDirectory(handle); }
PathFacts HostToolFiles::FactsOfPath(const std::string& path) { return HostFactsOf(path); }
bool HostToolFiles::PathNamed(const std::string& path) { return HostPathExists(path); }
bool HostToolFiles::LockStillNamed(intptr_t handle, const DirectoryHandle& dir, const std::string& name) {
  return HostLockStillNamed(handle, dir, name);
}
// The host's check takes a path, so this goes by the handle's prefix and not by the open directory
// itself.
Status HostToolFiles::ReplaceRefusal(const DirectoryHandle& dir, const std::string& name) {
  return HostReplaceRefusal(PathIn(dir, name));
}

DirectoryHandle::~DirectoryHandle() {
  // Closed through the operations in use at this moment, so they must still be able to close a
  // handle opened earlier.
  if (handle != -1) Ops().CloseDirectory(handle);
}

Status OpenDirectory(const std::string& path, DirectoryHandle& dir) {
  // A handle may be used again: the directory it held is closed first, and -1 is set before the
  // new open, so that a failure leaves it closed and the destructor does not close the old one
  // twice.
  if (dir.open()) Ops().CloseDirectory(dir.handle);
  dir.handle = -1;
  dir.path = path;
  // The prefix is empty for the current directory, "drive/" stays as it is, and "drive" gets the
  // host's separator by joining an empty name to it.
  dir.prefix = path.empty() || path == "."                 ? std::string()
               : path.back() == '/' || path.back() == '\\' ? path
                                                           : JoinPath(path, "");
  intptr_t handle = -1;
  Status status = Ops().OpenDirectory(path, handle);
  if (!status.ok()) return Naming(path, "", status);
  dir.handle = handle;
  return Done();
}

std::string PathIn(const DirectoryHandle& dir, const std::string& name) { return dir.prefix + name; }

PathFacts FactsOf(const DirectoryHandle& dir, const std::string& name) { return Ops().Facts(dir, name); }
PathFacts FactsOf(const std::string& path) { return Ops().FactsOfPath(path); }
bool PathExists(const std::string& path) { return Ops().PathNamed(path); }

Status ListNames(const DirectoryHandle& dir, std::vector<std::string>& names) { return Ops().List(dir, names); }

Status ReadFileRange(const DirectoryHandle& dir, const std::string& name, uint64_t offset, size_t limit, Names names,
                     std::string& bytes, uint64_t& size) {
  return Ops().ReadRange(dir, name, offset, limit, names, bytes, size);
}

Status ReadFileRange(const std::string& path, uint64_t offset, size_t limit, Names names, std::string& bytes,
                     uint64_t& size) {
  // Cleared before the directory is opened, so that a failure there does not leave the caller with
  // bytes and a size from an earlier read.
  bytes.clear();
  size = 0;
  Held held = Holding(path);
  if (!held.status.ok()) return held.status;
  return ReadFileRange(*held.dir, held.name, offset, limit, names, bytes, size);
}

Status RemoveFile(const DirectoryHandle& dir, const std::string& name) { return Ops().Remove(dir, name); }
Status RenameFile(const DirectoryHandle& dir, const std::string& from, const std::string& to) {
  return Ops().Rename(dir, from, to);
}
Status LinkFile(const DirectoryHandle& dir, const std::string& existing, const std::string& name) {
  return Ops().Link(dir, existing, name);
}
Status SyncDirectory(const DirectoryHandle& dir) { return Ops().SyncDirectory(dir); }
Status AppendDurably(const DirectoryHandle& dir, const std::string& name, const std::string& start,
                     const std::string& bytes, uint64_t& offset) {
  return Ops().AppendDurably(dir, name, start, bytes, offset);
}
Status OverwriteDurably(const DirectoryHandle& dir, const std::string& name, uint64_t offset,
                        const std::string& bytes) {
  return Ops().OverwriteDurably(dir, name, offset, bytes);
}
Status OverwriteInPlace(const DirectoryHandle& dir, const std::string& name, uint64_t offset,
                        const std::string& bytes) {
  return Ops().OverwriteInPlace(dir, name, offset, bytes);
}
Status TruncateDurably(const DirectoryHandle& dir, const std::string& name, uint64_t size) {
  return Ops().TruncateDurably(dir, name, size);
}

Status RemoveFile(const std::string& path) {
  Held held = Holding(path);
  // A directory that cannot be opened is no failure if nothing has the path's name: the file is
  // already gone, which is what the caller wanted.
  if (!held.status.ok()) return PathExists(path) ? held.status : Done();
  return RemoveFile(*held.dir, held.name);
}

// Both names are in one directory, as every rename of the tools is.
Status RenameFile(const std::string& from, const std::string& to) {
  Held held = Holding(to);
  if (!held.status.ok()) return held.status;
  // The parents are compared as text, so two spellings of one directory, "x/a" and "./x/b", count
  // as different and are refused.
  if (ParentOf(from) != ParentOf(to)) return Failure(to + ": cannot replace it: " + from + " is in another directory");
  return RenameFile(*held.dir, LastNameOf(from), held.name);
}

Status LinkFile(const std::string& existing, const std::string& name) {
  Held held = Holding(name);
  if (!held.status.ok()) return held.status;
  if (ParentOf(existing) != ParentOf(name))
    return Failure(existing + ": cannot keep a second name for it: " + name + " is in another directory");
  return LinkFile(*held.dir, LastNameOf(existing), held.name);
}

Status SyncDirectory(const std::string& dir) {
  DirectoryHandle held;
  Status status = OpenDirectory(dir, held);
  // Drops the "DIR: " that OpenDirectory put in front, so that the directory is named once, before
  // the step that failed.
  if (!status.ok())
    return Failure(dir + ": cannot open the directory to flush it: " + status.message.substr(dir.size() + 2),
                   status.hostError);
  return SyncDirectory(held);
}

Status AppendDurably(const std::string& path, const std::string& start, const std::string& bytes, uint64_t& offset) {
  Held held = Holding(path, "cannot open it to add a line: ");
  // When the directory cannot be opened, `offset` keeps the value the caller gave it.
  return held.status.ok() ? AppendDurably(*held.dir, held.name, start, bytes, offset) : held.status;
}

Status OverwriteDurably(const std::string& path, uint64_t offset, const std::string& bytes) {
  Held held = Holding(path);
  return held.status.ok() ? OverwriteDurably(*held.dir, held.name, offset, bytes) : held.status;
}

Status TruncateDurably(const std::string& path, uint64_t size) {
  Held held = Holding(path);
  return held.status.ok() ? TruncateDurably(*held.dir, held.name, size) : held.status;
}

Status ReplaceRefusal(const DirectoryHandle& dir, const std::string& name) { return Ops().ReplaceRefusal(dir, name); }
// Opens no directory and asks the host directly, not through Ops(), unlike the form above.
Status ReplaceRefusal(const std::string& path) { return HostReplaceRefusal(path); }

Status ReadOpenFile(intptr_t handle, const std::string& path, uint64_t offset, size_t limit, std::string& bytes,
                    uint64_t& size) {
  bytes.clear();
  size = 0;
  Status status = HostFileSize(handle, size);
  if (!status.ok()) return Naming(path, "", status);
  // With a size of 100, an offset of 90 and a limit of 64, 10 bytes are asked for. An offset at or
  // past the end asks for none and is still done, with `size` set. The minimum is taken in 64 bits
  // and never exceeds `limit`, so the cast loses nothing.
  if (offset < size) bytes.resize(static_cast<size_t>(std::min<uint64_t>(limit, size - offset)));
  size_t got = 0;
  while (status.ok() && got < bytes.size()) {
    size_t n = 0;
    status = HostReadAt(handle, offset + got, bytes.data() + got, bytes.size() - got, n);
    // A read may return fewer bytes than asked, hence the loop. Zero bytes means the file ended
    // sooner than its size said; without this break the loop would never finish.
    if (n == 0) break;
    got += n;
  }
  // Cuts off the zero bytes that were not read into; on a failure the bytes read before it stay.
  bytes.resize(got);
  return status.ok() ? Done() : Naming(path, "", status);
}

Status TakeLock(const DirectoryHandle& dir, const std::string& name, bool create, bool exclusive, int waitMilliseconds,
                FileLock& lock) {
  // Set once, outside both loops, so that opening the file again does not start the wait anew.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
  for (;;) {
    intptr_t handle = -1;
    Status opened = Ops().OpenLockFile(dir, name, create, handle);
    if (!opened.ok()) return opened;
    // The host frees the lock when its holder ends in any way.
    for (;;) {
      Status tried = Ops().TryLock(handle, exclusive);
      if (tried.ok()) break;
      // Only a lock held elsewhere is worth waiting for; another failure ends the call at once.
      if (!tried.IsBusy()) {
        (void)Ops().Close(handle);
        return Naming(PathIn(dir, name), "cannot lock it: ", tried);
      }
      // Checked after a try, so a wait of 0 still makes one attempt. A wait of 25 tries at about
      // 0, 10, 20 and 30 milliseconds, and so can run over by one sleep.
      if (std::chrono::steady_clock::now() >= deadline) {
        (void)Ops().Close(handle);
        return Failure(StatusCode::Busy, PathIn(dir, name) + " is locked by another program");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // While this waited, the name may have been removed or given to another file. A lock on the
    // old file would not keep out a program that locks the new one, so it is let go and the name
    // is opened again.
    if (Ops().LockStillNamed(handle, dir, name)) {
      // The handle is overwritten without a release, so `lock` must hold nothing when it is passed
      // in.
      lock.handle = handle;
      return Done();
    }
    (void)Ops().Close(handle);
  }
}

Status TakeLock(const std::string& path, bool create, bool exclusive, int waitMilliseconds, FileLock& lock) {
  Held held = Holding(path);
  if (!held.status.ok()) {
    // A lock file in a directory that does not exist is itself missing, so a caller that does not
    // create it gets Missing, just as when only the file is absent.
    if (!create && !PathExists(ParentOf(path)))
      return Failure(StatusCode::Missing, held.status.message, held.status.hostError);
    return held.status;
  }
  return TakeLock(*held.dir, held.name, create, exclusive, waitMilliseconds, lock);
}

void ReleaseLock(FileLock& lock) {
  // Closing the handle is what frees the lock. The -1 set after it makes a second release, such as
  // the destructor's, do nothing.
  if (lock.handle != -1) (void)Ops().Close(lock.handle);
  lock.handle = -1;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  // Without this test, moving a lock onto itself would release it. Otherwise the lock held here is
  // freed before the other is taken over.
  if (this != &other) {
    ReleaseLock(*this);
    handle = other.handle;
    other.handle = -1;
  }
  return *this;
}

FileLock::~FileLock() { ReleaseLock(*this); }

Status PrepareFile(const std::shared_ptr<const DirectoryHandle>& dir, const std::string& name, const std::string& bytes,
                   PendingFile& pending) {
  const std::string path = PathIn(*dir, name);
  // Refused before the temporary is made, so none is left that nothing can remove.
  Status status = ReplaceRefusal(*dir, name);
  if (!status.ok()) return status;
  intptr_t handle = -1;
  std::string temp;
  status = Ops().CreateTemporary(*dir, name, handle, temp);
  if (!status.ok()) return status;
  const char* what = "cannot write: ";
  // A write may take only part of the bytes, so each turn goes on from what was written. Empty
  // `bytes` skip the loop and give an empty file. `what` follows the step under way, for the
  // message below.
  for (size_t done = 0; status.ok() && done < bytes.size();) {
    size_t wrote = 0;
    status = Ops().WriteSome(handle, bytes.data() + done, bytes.size() - done, wrote);
    done += wrote;
  }
  if (status.ok()) {
    what = "";
    status = Ops().KeepReplaced(handle, *dir, name);
  }
  if (status.ok()) {
    what = "cannot flush it to the disk: ";
    // Must come before the rename: otherwise a power cut could leave the new name on data that
    // never reached the disk.
    status = Ops().Flush(handle);
  }
  // The close is judged too, since a host may report a failed write only then. Either branch
  // closes the handle once, before the temporary is discarded.
  if (status.ok()) {
    what = "cannot close: ";
    status = Ops().Close(handle);
  } else {
    (void)Ops().Close(handle);
  }
  if (!status.ok()) {
    Ops().DiscardTemporary(*dir, temp);
    return Naming(path, what, status);
  }
  // Filled only on success. Its share of `dir` keeps the directory open until the commit or the
  // discard.
  pending = {path, PathIn(*dir, temp), dir, name, temp};
  return Done();
}

Status PrepareFile(const std::string& path, const std::string& bytes, PendingFile& pending) {
  Held held = Holding(path, "cannot create a temporary file beside it: ");
  if (!held.status.ok()) return held.status;
  return PrepareFile(held.dir, held.name, bytes, pending);
}

Status CommitFile(const PendingFile& pending, bool& replaced) {
  replaced = false;
  Status status = Ops().ReplaceByTemporary(*pending.dir, pending.tempName, pending.name);
  if (!status.ok()) {
    // The temporary is removed here, so the caller has nothing to discard after a failed commit.
    Ops().DiscardTemporary(*pending.dir, pending.tempName);
    return status;
  }
  replaced = true;
  return SyncDirectory(*pending.dir);
}

void DiscardFile(const PendingFile& pending) {
  // An entry that was never prepared has no directory and is passed over, so a caller can discard
  // a whole set of which only some were prepared.
  if (pending.dir != nullptr) Ops().DiscardTemporary(*pending.dir, pending.tempName);
}

Status WriteFileAtomically(const DirectoryHandle& dir, const std::string& name, const std::string& bytes) {
  // Not owned: the pending file lives no longer than this call.
  std::shared_ptr<const DirectoryHandle> held(&dir, [](const DirectoryHandle*) {});
  PendingFile pending;
  Status status = PrepareFile(held, name, bytes, pending);
  // Not passed on: a failure from here can also mean that the new file is in place and only the
  // directory's flush failed.
  bool replaced = false;
  // No DiscardFile is needed, since both halves remove their own temporary when they fail.
  return status.ok() ? CommitFile(pending, replaced) : status;
}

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
