/*
 * Counts the operations on a drive in memory and cuts its power at a chosen one. Each override
 * asks CutAt::Step first and reaches the wrapped operations only when it says true; otherwise it
 * fails without touching them. CutRunFilesAt asks the same CutAt, so the tools' files and the
 * run's share one count and one cut.
 */
#include "support/power_cut.h"

#include "platform/dos_error.h"

CutAt::CutAt(MemoryToolFiles& memory, long at, bool keepNames, bool keepBytes,
             std::optional<MemoryToolFiles::TornPart> tear)
    : ToolFileOperationsWrapper(memory),
      memory_(memory),
      at_(at),
      keepNames_(keepNames),
      keepBytes_(keepBytes),
      tear_(tear) {}

void CutAt::CutNow() {
  // The memory may already have cut inside a torn write, which cut() reports too; a second
  // PowerCut would then be one too many.
  if (!cut()) memory_.PowerCut(keepNames_, keepBytes_);
  cut_ = true;
}

bool CutAt::Step(bool write) {
  // Operations tried after the cut are not counted.
  if (cut()) return false;
  // Counted from 1: with `at` 3 the first two operations pass and the third is cut. With 0 no
  // operation matches, and the power goes only through CutNow.
  if (++made_ != at_) return true;
  if (tear_ && write) {
    MemoryToolFiles::Tear tear;
    tear.part = *tear_;
    tear.keepNames = keepNames_;
    tear.keepBytes = keepBytes_;
    // The tear is armed here and happens in the memory, so Step has to say true for the write to
    // get there. `cut_` stays false; cut() learns of the cut from CutInside.
    memory_.TearNextWrite(tear);
    tore_ = true;
    return true;
  }
  CutNow();
  return false;
}

// When Step says no, the out parameters keep what the caller had in them, here and in the
// overrides below.
Status CutAt::CreateTemporary(const DirectoryHandle& dir, const std::string& name, intptr_t& handle,
                              std::string& temp) {
  return Step() ? ToolFileOperationsWrapper::CreateTemporary(dir, name, handle, temp) : Dark();
}
Status CutAt::WriteSome(intptr_t handle, const char* bytes, size_t size, size_t& wrote) {
  return Step(true) ? ToolFileOperationsWrapper::WriteSome(handle, bytes, size, wrote) : Dark();
}
Status CutAt::KeepReplaced(intptr_t handle, const DirectoryHandle& dir, const std::string& name) {
  return Step() ? ToolFileOperationsWrapper::KeepReplaced(handle, dir, name) : Dark();
}
Status CutAt::Flush(intptr_t handle) { return Step() ? ToolFileOperationsWrapper::Flush(handle) : Dark(); }
Status CutAt::Close(intptr_t handle) { return Step() ? ToolFileOperationsWrapper::Close(handle) : Dark(); }
// It has no status to fail with, so after the cut the discard is left out silently; before it, it
// counts as a step like the others.
void CutAt::DiscardTemporary(const DirectoryHandle& dir, const std::string& temp) {
  if (Step()) ToolFileOperationsWrapper::DiscardTemporary(dir, temp);
}
Status CutAt::ReplaceByTemporary(const DirectoryHandle& dir, const std::string& temp, const std::string& name) {
  return Step() ? ToolFileOperationsWrapper::ReplaceByTemporary(dir, temp, name) : Dark();
}
Status CutAt::Rename(const DirectoryHandle& dir, const std::string& from, const std::string& to) {
  return Step() ? ToolFileOperationsWrapper::Rename(dir, from, to) : Dark();
}
Status CutAt::Remove(const DirectoryHandle& dir, const std::string& name) {
  return Step() ? ToolFileOperationsWrapper::Remove(dir, name) : Dark();
}
Status CutAt::Link(const DirectoryHandle& dir, const std::string& existing, const std::string& name) {
  return Step() ? ToolFileOperationsWrapper::Link(dir, existing, name) : Dark();
}
Status CutAt::SyncDirectory(const DirectoryHandle& dir) {
  return Step(true) ? ToolFileOperationsWrapper::SyncDirectory(dir) : Dark();
}
// One step as a whole: a plain cut comes before all of it, and only a tear can leave a part of it
// done.
Status CutAt::AppendDurably(const DirectoryHandle& dir, const std::string& name, const std::string& start,
                            const std::string& bytes, uint64_t& offset) {
  return Step(true) ? ToolFileOperationsWrapper::AppendDurably(dir, name, start, bytes, offset) : Dark();
}
Status CutAt::OverwriteDurably(const DirectoryHandle& dir, const std::string& name, uint64_t offset,
                               const std::string& bytes) {
  return Step(true) ? ToolFileOperationsWrapper::OverwriteDurably(dir, name, offset, bytes) : Dark();
}
Status CutAt::OverwriteInPlace(const DirectoryHandle& dir, const std::string& name, uint64_t offset,
                               const std::string& bytes) {
  return Step(true) ? ToolFileOperationsWrapper::OverwriteInPlace(dir, name, offset, bytes) : Dark();
}
// Not passed as a write, so even with a tear the cut comes before the truncation, never inside.
Status CutAt::TruncateDurably(const DirectoryHandle& dir, const std::string& name, uint64_t size) {
  return Step() ? ToolFileOperationsWrapper::TruncateDurably(dir, name, size) : Dark();
}
// Lock operations take a number too, so `at` has to allow for them.
Status CutAt::OpenLockFile(const DirectoryHandle& dir, const std::string& name, bool create, intptr_t& handle) {
  return Step() ? ToolFileOperationsWrapper::OpenLockFile(dir, name, create, handle) : Dark();
}
Status CutAt::TryLock(intptr_t handle, bool exclusive) {
  return Step() ? ToolFileOperationsWrapper::TryLock(handle, exclusive) : Dark();
}

int CutRunFilesAt::OpenForWriting(const Text& dosPath, HostFile& file, OpenedFile& opened,
                                  WriteRefusal refusal) noexcept {
  // Set before Step is asked, so an open refused for want of power counts as well. The other
  // operations leave it alone.
  reached_ = true;
  return cut_.Step() ? HostOperationsWrapper::OpenForWriting(dosPath, file, opened, refusal) : kDosWriteFault;
}
int CutRunFilesAt::Truncate(HostFile& file) noexcept {
  return cut_.Step() ? HostOperationsWrapper::Truncate(file) : kDosWriteFault;
}
int CutRunFilesAt::WriteBytes(HostFile& file, const void* bytes, int count) noexcept {
  return cut_.Step(true) ? HostOperationsWrapper::WriteBytes(file, bytes, count) : kDosWriteFault;
}
int CutRunFilesAt::Close(HostFile& file) noexcept {
  // Without power the close itself is not made, but the file is still handed to Release, and the
  // caller is told that the close failed.
  if (cut_.Step()) return HostOperationsWrapper::Close(file);
  HostOperationsWrapper::Release(file);
  return kDosWriteFault;
}
