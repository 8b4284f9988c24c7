// The tools' files in memory, in LevelDB's memenv manner: directories, files,
// their names (second names too) and sizes, the lock, all held here and none
// on a disk, behind the seam object (tool_file_operations.h), so that the
// drive's edits and repairs run on it as on the host's. Names are their exact
// bytes, as on POSIX. A directory is made by MakeDirectory before the tools
// open it; a path names a file as the tools' path forms do, the directory
// that holds it and its last name there.
//
// A power cut, as LevelDB's fault-injection env has it: what a flush has put
// on the disk survives it, and what was changed since is kept or lost. A
// file's bytes are flushed by Flush and by the durable writes (the whole
// file, as fsync does); a directory's names (a file made, renamed, removed,
// a second name) only by SyncDirectory, as POSIX promises them.
//
// A cut may also come inside one write (TearNextWrite): of a write not yet
// flushed, POSIX promises nothing, so the disk may hold any part of it. The
// model keeps either its first half (the sectors written first) or, of a
// write over bytes the file holds, only its last sector (the disk wrote its
// sectors out of order), over the file as the cut otherwise leaves it. A
// file grows only by a prefix of what was written to its end (its size
// follows its data, as on ext4 and XFS): then "the last sector" is every
// sector of the write but its last. A directory's flush cut inside keeps
// the first half of the names changed since its last flush (in their order)
// or the rest, each rename whole, as POSIX promises no order among them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/tool_file_operations.h"

class MemoryToolFiles : public ToolFileOperations {
 public:
  MemoryToolFiles() = default;
  ~MemoryToolFiles() = default;
  MemoryToolFiles(const MemoryToolFiles&) = delete;
  MemoryToolFiles& operator=(const MemoryToolFiles&) = delete;

  // A directory at `path`, empty (and the directories it is in).
  void MakeDirectory(const std::string& path);
  // A file's bytes put in place, as if flushed long ago.
  void PutFile(const std::string& path, const std::string& bytes);
  // Whether something has the name, and the bytes of a file (empty when none).
  bool Named(const std::string& path) const;
  std::string Bytes(const std::string& path) const;
  // The names in a directory, sorted; and each file's bytes by its name.
  std::vector<std::string> NamesIn(const std::string& dir) const;
  std::map<std::string, std::string> Files(const std::string& dir) const;

  // What the disk holds after a power cut now: the names not yet flushed
  // with their directory kept or lost, and the bytes not yet flushed with
  // their file kept or lost (a host may write either back before the other).
  // Files open and their locks are let go of, as at a restart; directories
  // held open stay, as if opened again.
  void PowerCut(bool keepNames, bool keepBytes);

  // The next write (a temporary's, an append, an overwrite in place, durable
  // or not, a bulletin's through MemoryRunFiles, a directory's flush) is cut
  // inside: the part of it `part` says reaches the disk, the power goes as
  // PowerCut(keepNames, keepBytes) has it for everything else (the names of
  // a directory whose flush was cut: only what reached the disk), and the
  // write fails. Sectors are
  // of `sector` bytes of the file's offsets: small in a test, so that a write
  // of a few bytes may cross one, as a ledger's line may cross a disk's.
  enum class TornPart { FirstHalf, LastSector };
  struct Tear {
    TornPart part = TornPart::FirstHalf;
    size_t sector = 4;
    bool keepNames = false, keepBytes = false;
  };
  void TearNextWrite(const Tear& tear) { tear_ = tear; }
  // Whether a torn write has cut the power (the tear is then spent).
  bool CutInside() const { return cutInside_; }

  Status OpenDirectory(const std::string& path, intptr_t& handle) override;
  void CloseDirectory(intptr_t handle) override;
  PathFacts FactsOfPath(const std::string& path) override;
  bool PathNamed(const std::string& path) override;
  PathFacts Facts(const DirectoryHandle& dir, const std::string& name) override;
  Status List(const DirectoryHandle& dir, std::vector<std::string>& names) override;
  Status ReadRange(const DirectoryHandle& dir, const std::string& name, uint64_t offset, size_t limit, Names names,
                   std::string& bytes, uint64_t& size) override;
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
  bool LockStillNamed(intptr_t handle, const DirectoryHandle& dir, const std::string& name) override;
  Status ReplaceRefusal(const DirectoryHandle& dir, const std::string& name) override;

 private:
  friend class MemoryRunFiles;
  struct Node {
    bool directory = false;
    std::string bytes;    // as the tools see them
    std::string flushed;  // as the disk holds them
    uint64_t id = 0;
    int shared = 0;  // locks held on it
    bool exclusive = false;
  };
  using Entries = std::map<std::string, std::shared_ptr<Node>>;
  struct Dir {
    Entries names;    // as the tools see them
    Entries flushed;  // as the disk holds them
  };
  struct Open {
    std::shared_ptr<Node> node;
    bool locked = false, exclusive = false;
  };

  Dir* DirAt(const std::string& path);
  const Dir* DirAt(const std::string& path) const;
  Dir* DirOf(const DirectoryHandle& dir);
  std::shared_ptr<Node> NodeIn(const DirectoryHandle& dir, const std::string& name);
  std::shared_ptr<Node> NewNode(bool directory);
  long LinksOf(const std::shared_ptr<Node>& node) const;
  // Puts `size` bytes at `at` of the node (past its end: the file grows);
  // false when a tear cut the power inside the write instead.
  bool Put(Node& node, size_t at, const char* bytes, size_t size);

  std::map<std::string, Dir> dirs_;
  std::map<intptr_t, std::string> openDirs_;
  std::map<intptr_t, Open> open_;
  // Handles that are none of the host's: below -1, which no descriptor or
  // Windows handle is, so that one closed by the host's own fails harmlessly.
  intptr_t nextHandle_ = -1000;
  uint64_t nextId_ = 1, nextTemp_ = 0;
  std::optional<Tear> tear_;
  bool cutInside_ = false;
};
