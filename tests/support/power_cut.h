// A power cut on a drive in memory (memory_tool_files.h), in the manner of
// LevelDB's fault-injection env: the memory's operations until the cut, when
// the disk keeps what it keeps and every change after fails, as a machine
// without power makes none. The cut comes before the `at`-th operation, or,
// with a tear, inside it where it is a write or a directory's flush
// (MemoryToolFiles::TearNextWrite).
// The run's files of the same memory (memory_run_files.h) count their
// operations with the tools' through CutRunFilesAt.
#pragma once

#include <optional>
#include <string>

#include "platform/host_operations.h"
#include "support/memory_tool_files.h"

class CutAt : public ToolFileOperationsWrapper {
 public:
  CutAt(MemoryToolFiles& memory, long at, bool keepNames, bool keepBytes,
        std::optional<MemoryToolFiles::TornPart> tear = std::nullopt);

  // Whether the power has gone, and whether the operation it went at was a
  // write cut inside (with a tear, a cut at another operation comes before it).
  bool cut() const { return cut_ || memory_.CutInside(); }
  bool tore() const { return tore_; }

  // The cut after the edit, where the edit ended before it.
  void CutNow();

  // Whether the operation is made: false once the power has gone. `write`:
  // an operation a tear may cut inside.
  bool Step(bool write = false);
  static Status Dark() { return Failure("Input/output error", 5); }

  Status CreateTemporary(const DirectoryHandle& dir, const std::string& name, intptr_t& handle,
                         std::string& temp) override;
  Status WriteSome(intptr_t handle, const char* bytes, size_t size, size_t& wrote) override;
  Status KeepReplaced(intptr_t handle, const DirectoryHandle& dir, const std::string& name) override;
  Status Flush(intptr_t handle) override;
  Status Close(intptr_t handle) override;
  void DiscardTemporary(const DirectoryHandle& dir, const std::string& temp) override;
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

 private:
  MemoryToolFiles& memory_;
  long at_;
  bool keepNames_, keepBytes_;
  std::optional<MemoryToolFiles::TornPart> tear_;
  bool cut_ = false, tore_ = false;
  long made_ = 0;
};

// The run's files in memory counted with a CutAt's operations: each open,
// truncate, write and close of a bulletin a step (a write one a tear may cut inside),
// the reads none, as they change nothing.
class CutRunFilesAt : public HostOperationsWrapper {
 public:
  CutRunFilesAt(HostOperations& runFiles, CutAt& cut) : HostOperationsWrapper(runFiles), cut_(cut) {}

  int OpenForWriting(const Text& dosPath, HostFile& file, OpenedFile& opened, WriteRefusal refusal) noexcept override;
  int Truncate(HostFile& file) noexcept override;
  int WriteBytes(HostFile& file, const void* bytes, int count) noexcept override;
  int Close(HostFile& file) noexcept override;

  // Whether a step of the run's files was tried, the power on or not.
  bool reached() const { return reached_; }

 private:
  CutAt& cut_;
  bool reached_ = false;
};
