/*
 * Models a drive as two copies at two levels: each node has its working and its flushed bytes,
 * each directory its working and its flushed names. Edits change the working copy, the flushes and
 * durable calls bring the flushed one up to it, and PowerCut makes the two agree again in one
 * direction or the other. Directories are found by path in dirs_, while handles lead to a path
 * (openDirs_) or a node (open_). Writes of bytes meet in Put, where a waiting tear turns one write
 * into a partial write and a power cut; SyncDirectory does the same for names.
 */
#include "support/memory_tool_files.h"

#include <algorithm>

#include "support/host_errors.h"

namespace {

// A directory's path as a key: without a separator at its end, "." for none.
std::string Key(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  // A lone separator is kept, since the loop stops at one character. Nothing inside the path is
  // folded, so "a/./b" and "a/b" are different keys.
  return path.empty() ? std::string(".") : path;
}

// The text and the code are both looked up as for FaultOp::Create, whichever operation failed;
// `before` says which file and what was tried.
Status HostSays(HostFault fault, const std::string& before) {
  return Failure(before + HostErrorText(fault, FaultOp::Create),
                 static_cast<int>(HostErrorFor(fault, FaultOp::Create)));
}

}  // namespace

MemoryToolFiles::Dir* MemoryToolFiles::DirAt(const std::string& path) {
  auto it = dirs_.find(Key(path));
  return it == dirs_.end() ? nullptr : &it->second;
}

const MemoryToolFiles::Dir* MemoryToolFiles::DirAt(const std::string& path) const {
  auto it = dirs_.find(Key(path));
  return it == dirs_.end() ? nullptr : &it->second;
}

// The handle holds a path and not a Dir, so it is looked up afresh at each call and stays good
// across a power cut.
MemoryToolFiles::Dir* MemoryToolFiles::DirOf(const DirectoryHandle& dir) {
  auto it = openDirs_.find(dir.handle);
  return it == openDirs_.end() ? nullptr : DirAt(it->second);
}

// Null stands both for a handle that is not open and for a name that is not there; callers that
// must tell them apart ask DirOf themselves.
std::shared_ptr<MemoryToolFiles::Node> MemoryToolFiles::NodeIn(const DirectoryHandle& dir, const std::string& name) {
  Dir* held = DirOf(dir);
  if (held == nullptr) return nullptr;
  auto it = held->names.find(name);
  return it == held->names.end() ? nullptr : it->second;
}

std::shared_ptr<MemoryToolFiles::Node> MemoryToolFiles::NewNode(bool directory) {
  auto node = std::make_shared<Node>();
  node->directory = directory;
  node->id = nextId_++;
  return node;
}

// Counts working names over all directories, so a file given a second name has 2 at once, before
// any directory flush, and a removed one that is still open has 0.
long MemoryToolFiles::LinksOf(const std::shared_ptr<Node>& node) const {
  long links = 0;
  for (const auto& [path, dir] : dirs_)
    for (const auto& [name, named] : dir.names) links += named == node ? 1 : 0;
  return links;
}

bool MemoryToolFiles::Put(Node& node, size_t at, const char* bytes, size_t size) {
  if (!tear_) {
    // A write past the end leaves zero bytes in the gap: 2 bytes put at 5 of a 3-byte file make it
    // 7 long, with zeros at 3 and 4.
    if (node.bytes.size() < at + size) node.bytes.resize(at + size);
    node.bytes.replace(at, size, bytes, size);
    return true;
  }
  // The tear is taken and cleared first, so that it cuts this one write and no later one.
  Tear tear = *tear_;
  tear_.reset();
  // The file as the cut leaves it but for this write, and then the part of
  // the write that reached the disk: its bytes from `from` to `to`.
  std::string disk = tear.keepBytes ? node.bytes : node.flushed;
  size_t from = 0, to = size / 2;
  if (tear.part == TornPart::LastSector && size > 0) {
    // The start of the sector that holds the write's last byte. With sectors of 4, 9 bytes at
    // offset 2 end at offset 10, so `last` is 8: a growing file keeps the first 6 bytes, an
    // overwrite only the 3 from offset 8. A write inside one sector is kept whole as an overwrite
    // and not at all as growth.
    size_t last = (at + size - 1) / tear.sector * tear.sector;
    // Measured against what the disk will hold, so without keepBytes a write over bytes not yet
    // flushed counts as growth.
    if (at + size > disk.size()) {
      // A file grows only over bytes that reached the disk (as ext4's and
      // XFS's sizes follow their data): the sectors before the last.
      to = last > at ? last - at : 0;
    } else {
      from = last > at ? last - at : 0;
      to = size;
    }
  }
  // When earlier unflushed bytes are lost, the disk's copy may end before the write begins; the
  // zeros bring it up to there, as replace throws on a start past the end.
  if (disk.size() < at + to) disk.resize(at + to, '\0');
  disk.replace(at + from, to - from, bytes + from, to - from);
  // Both copies are set alike before the cut, so PowerCut leaves this file as torn whatever
  // keepBytes says.
  node.bytes = node.flushed = disk;
  PowerCut(tear.keepNames, tear.keepBytes);
  cutInside_ = true;
  return false;
}

void MemoryToolFiles::MakeDirectory(const std::string& path) {
  const std::string key = Key(path);
  if (dirs_.count(key) != 0) return;
  // Entered before the parents are made; the climb ends at a directory already there or at a path
  // that is its own parent.
  dirs_[key];
  const std::string parent = Key(ParentOf(key));
  if (parent == key) return;
  MakeDirectory(parent);
  auto node = NewNode(true);
  // The entry goes into both copies of the parent's names, so a power cut cannot lose the
  // directory.
  Dir& above = dirs_[parent];
  above.names[LastNameOf(key)] = node;
  above.flushed[LastNameOf(key)] = node;
}

void MemoryToolFiles::PutFile(const std::string& path, const std::string& bytes) {
  MakeDirectory(ParentOf(path));
  Dir& dir = dirs_[Key(ParentOf(path))];
  // A new node even where the name exists: another name linked to the old node keeps the old
  // bytes.
  auto node = NewNode(false);
  node->bytes = node->flushed = bytes;
  dir.names[LastNameOf(path)] = node;
  dir.flushed[LastNameOf(path)] = node;
}

bool MemoryToolFiles::Named(const std::string& path) const {
  // Asked first because a topmost directory has no entry in any parent.
  if (dirs_.count(Key(path)) != 0) return true;
  const Dir* dir = DirAt(ParentOf(path));
  return dir != nullptr && dir->names.count(LastNameOf(path)) != 0;
}

// Gives the working bytes, flushed or not; to see what the disk holds, call PowerCut first.
std::string MemoryToolFiles::Bytes(const std::string& path) const {
  const Dir* dir = DirAt(ParentOf(path));
  if (dir == nullptr) return "";
  auto it = dir->names.find(LastNameOf(path));
  return it == dir->names.end() ? std::string() : it->second->bytes;
}

std::vector<std::string> MemoryToolFiles::NamesIn(const std::string& path) const {
  std::vector<std::string> names;
  if (const Dir* dir = DirAt(path))
    for (const auto& [name, node] : dir->names) names.push_back(name);
  return names;
}

std::map<std::string, std::string> MemoryToolFiles::Files(const std::string& path) const {
  std::map<std::string, std::string> files;
  if (const Dir* dir = DirAt(path))
    for (const auto& [name, node] : dir->names)
      if (!node->directory) files[name] = node->bytes;
  return files;
}

void MemoryToolFiles::PowerCut(bool keepNames, bool keepBytes) {
  for (auto& [path, dir] : dirs_) {
    // Names are settled before bytes, since the loop below walks the names that are left. A file
    // flushed but never synced with its directory is therefore gone when keepNames is false. A
    // node with two names is visited twice without harm, as its copies already agree.
    if (keepNames)
      dir.flushed = dir.names;
    else
      dir.names = dir.flushed;
    for (auto& [name, node] : dir.names) {
      if (keepBytes)
        node->flushed = node->bytes;
      else
        node->bytes = node->flushed;
      // The locks go together with open_ below: a count left here would have no handle to release
      // it, and TryLock would answer Busy from then on.
      node->shared = 0;
      node->exclusive = false;
    }
  }
  open_.clear();
}

Status MemoryToolFiles::OpenDirectory(const std::string& path, intptr_t& handle) {
  if (DirAt(path) == nullptr) return HostSays(Named(path) ? HostFault::NotADirectory : HostFault::NotFound, "");
  handle = nextHandle_--;
  openDirs_[handle] = Key(path);
  return Done();
}

void MemoryToolFiles::CloseDirectory(intptr_t handle) { openDirs_.erase(handle); }

PathFacts MemoryToolFiles::FactsOfPath(const std::string& path) {
  PathFacts facts;
  // A directory known by its path is answered here with one link and without volume or file id; a
  // file goes on to Facts through its parent.
  if (DirAt(path) != nullptr) {
    facts.named = facts.exists = facts.directory = true;
    facts.links = 1;
    return facts;
  }
  DirectoryHandle dir;
  // The scope operator picks the free function, which fills a DirectoryHandle; the member of the
  // same name would hide it.
  if (!::OpenDirectory(ParentOf(path), dir).ok()) return facts;
  return Facts(dir, LastNameOf(path));
}

bool MemoryToolFiles::PathNamed(const std::string& path) { return Named(path); }

PathFacts MemoryToolFiles::Facts(const DirectoryHandle& dir, const std::string& name) {
  PathFacts facts;
  std::shared_ptr<Node> node = NodeIn(dir, name);
  if (node == nullptr) return facts;
  facts.named = facts.exists = true;
  facts.directory = node->directory;
  facts.regular = !node->directory;
  facts.links = static_cast<uint64_t>(LinksOf(node));
  facts.size = node->bytes.size();
  facts.volume = 1;
  // Two names of one file give the same id, which tells a second name from a copy.
  facts.file = node->id;
  return facts;
}

Status MemoryToolFiles::List(const DirectoryHandle& dir, std::vector<std::string>& names) {
  names.clear();
  Dir* held = DirOf(dir);
  if (held == nullptr) return HostSays(HostFault::NotFound, dir.path + ": ");
  for (const auto& [name, node] : held->names) names.push_back(name);
  return Done();
}

Status MemoryToolFiles::ReadRange(const DirectoryHandle& dir, const std::string& name, uint64_t offset, size_t limit,
                                  Names names, std::string& bytes, uint64_t& size) {
  bytes.clear();
  size = 0;
  const std::string path = PathIn(dir, name);
  std::shared_ptr<Node> node = NodeIn(dir, name);
  if (node == nullptr) return HostSays(HostFault::NotFound, path + ": ");
  if (node->directory) return Failure(path + " is a directory");
  if (names == Names::OwnOnly && LinksOf(node) > 1)
    return Failure(path + " has " + std::to_string(LinksOf(node)) +
                   " names (hard links): it is written in place, and would change the file of every other name");
  size = node->bytes.size();
  // `size` is the whole file's, not the part's: offset 8 with limit 5 in a 10-byte file gives 2
  // bytes and size 10. An offset at or past the end gives no bytes and still succeeds.
  if (offset < size) bytes = node->bytes.substr(static_cast<size_t>(offset), limit);
  return Done();
}

Status MemoryToolFiles::CreateTemporary(const DirectoryHandle& dir, const std::string& name, intptr_t& handle,
                                        std::string& temp) {
  Dir* held = DirOf(dir);
  if (held == nullptr)
    return HostSays(HostFault::NotFound, PathIn(dir, name) + ": cannot create a temporary file beside it: ");
  std::string suffix = std::to_string(++nextTemp_);
  // Padded to five digits, so the seventh temporary of NAME is NAME.m00007; the min keeps the
  // unsigned subtraction from wrapping once the number is longer. The counter outlives a power
  // cut, so a temporary left behind is not met again.
  temp = name + ".m" + std::string(5 - std::min<size_t>(5, suffix.size()), '0') + suffix;
  auto node = NewNode(false);
  held->names[temp] = node;
  handle = nextHandle_--;
  open_[handle] = {node};
  return Done();
}

Status MemoryToolFiles::WriteSome(intptr_t handle, const char* bytes, size_t size, size_t& wrote) {
  auto it = open_.find(handle);
  if (it == open_.end()) return HostSays(HostFault::IoError, "");
  Node& node = *it->second.node;
  // Each write goes to the node's present end, so calls follow one another without a stored
  // position. It is taken whole or fails, and `wrote` is set only on success.
  if (!Put(node, node.bytes.size(), bytes, size)) return HostSays(HostFault::IoError, "");
  wrote = size;
  return Done();
}

Status MemoryToolFiles::KeepReplaced(intptr_t, const DirectoryHandle&, const std::string&) { return Done(); }

Status MemoryToolFiles::Flush(intptr_t handle) {
  auto it = open_.find(handle);
  if (it == open_.end()) return HostSays(HostFault::IoError, "");
  it->second.node->flushed = it->second.node->bytes;
  return Done();
}

Status MemoryToolFiles::Close(intptr_t handle) {
  auto it = open_.find(handle);
  if (it == open_.end()) return HostSays(HostFault::IoError, "");
  Open& open = it->second;
  // Undoes what TryLock counted on the node. Closing does not flush: bytes written since the last
  // Flush can still be lost to a cut.
  if (open.locked) {
    if (open.exclusive)
      open.node->exclusive = false;
    else
      --open.node->shared;
  }
  open_.erase(it);
  return Done();
}

void MemoryToolFiles::DiscardTemporary(const DirectoryHandle& dir, const std::string& temp) {
  // Only the name goes; a handle still open on the temporary keeps its node alive.
  if (Dir* held = DirOf(dir)) held->names.erase(temp);
}

Status MemoryToolFiles::ReplaceByTemporary(const DirectoryHandle& dir, const std::string& temp,
                                           const std::string& name) {
  Status status = Rename(dir, temp, name);
  return status.ok() ? status : Failure(PathIn(dir, name) + ": cannot replace it: " + status.message, status.hostError);
}

Status MemoryToolFiles::Rename(const DirectoryHandle& dir, const std::string& from, const std::string& to) {
  Dir* held = DirOf(dir);
  auto it = held == nullptr ? Entries::iterator() : held->names.find(from);
  if (held == nullptr || it == held->names.end())
    return HostSays(HostFault::NotFound, PathIn(dir, from) + ": cannot rename it to " + to + ": ");
  // The node is held before its entry is erased, and the old name goes before the new one is set,
  // so renaming a file to its own name keeps it. A file already at `to` loses that name.
  std::shared_ptr<Node> node = it->second;
  held->names.erase(it);
  held->names[to] = node;
  return Done();
}

Status MemoryToolFiles::Remove(const DirectoryHandle& dir, const std::string& name) {
  Dir* held = DirOf(dir);
  if (held == nullptr) return HostSays(HostFault::NotFound, PathIn(dir, name) + ": cannot remove it: ");
  // A name that is not there counts as removed; only a directory is refused.
  auto it = held->names.find(name);
  if (it != held->names.end() && it->second->directory)
    return HostSays(HostFault::IsADirectory, PathIn(dir, name) + ": cannot remove it: ");
  held->names.erase(name);
  return Done();
}

Status MemoryToolFiles::Link(const DirectoryHandle& dir, const std::string& existing, const std::string& name) {
  Dir* held = DirOf(dir);
  std::shared_ptr<Node> node = NodeIn(dir, existing);
  if (held == nullptr || node == nullptr)
    return HostSays(HostFault::NotFound, PathIn(dir, name) + ": cannot make it a second name: ");
  // Unlike Rename, a name in use is refused and not taken over.
  if (held->names.count(name) != 0) return Failure(PathIn(dir, name) + ": cannot make it a second name: it exists");
  held->names[name] = node;
  return Done();
}

Status MemoryToolFiles::SyncDirectory(const DirectoryHandle& dir) {
  Dir* held = DirOf(dir);
  if (held == nullptr) return HostSays(HostFault::NotFound, dir.path + ": cannot flush the directory: ");
  if (tear_) {
    // Cut inside: of the names changed since the last flush, in their
    // order, the first half or the rest reached the disk.
    Tear tear = *tear_;
    tear_.reset();
    std::vector<std::string> changed;
    Entries both = held->flushed;
    // Insert keeps the entries already there, so this is the sorted union of old and new names,
    // with removed ones included.
    both.insert(held->names.begin(), held->names.end());
    for (const auto& [name, node] : both) {
      auto now = held->names.find(name), then = held->flushed.find(name);
      // Compares nodes and not bytes: a name counts as changed when it was added, removed or now
      // leads to another file.
      if ((now == held->names.end() ? nullptr : now->second) != (then == held->flushed.end() ? nullptr : then->second))
        changed.push_back(name);
    }
    size_t half = changed.size() / 2;
    for (size_t i = 0; i < changed.size(); ++i) {
      // With three changed names the half is 1: FirstHalf keeps the first, LastSector the other
      // two. With a single one the half is 0, so FirstHalf keeps none.
      if ((i < half) != (tear.part == TornPart::FirstHalf)) continue;
      auto now = held->names.find(changed[i]);
      if (now == held->names.end())
        held->flushed.erase(changed[i]);
      else
        held->flushed[changed[i]] = now->second;
    }
    // Done before the cut, so that keepNames cannot bring back this directory's names that did not
    // reach the disk.
    held->names = held->flushed;
    PowerCut(tear.keepNames, tear.keepBytes);
    cutInside_ = true;
    return HostSays(HostFault::IoError, dir.path + ": cannot flush the directory: ");
  }
  held->flushed = held->names;
  return Done();
}

Status MemoryToolFiles::AppendDurably(const DirectoryHandle& dir, const std::string& name, const std::string& start,
                                      const std::string& bytes, uint64_t& offset) {
  Dir* held = DirOf(dir);
  if (held == nullptr) return HostSays(HostFault::NotFound, PathIn(dir, name) + ": cannot open it to add a line: ");
  std::shared_ptr<Node> node = NodeIn(dir, name);
  bool made = node == nullptr;
  if (made) held->names[name] = node = NewNode(false);
  if (node->directory) return Failure(PathIn(dir, name) + " is a directory");
  if (LinksOf(node) > 1) return Failure(PathIn(dir, name) + " has " + std::to_string(LinksOf(node)) + " names");
  std::string text = node->bytes.empty() ? start + bytes : bytes;
  // A last line without an end gets one first, so the new bytes start a line of their own.
  if (!node->bytes.empty() && node->bytes.back() != '\n' && node->bytes.back() != '\r') text = "\r\n" + text;
  // Where `bytes` itself begins, past any start text or line end put before it, worked out before
  // Put grows the file. Adding 3 bytes to a file holding just "a" writes 5 at offset 1, so the
  // offset given is 3.
  offset = node->bytes.size() + (text.size() - bytes.size());
  if (!Put(*node, node->bytes.size(), text.data(), text.size()))
    return HostSays(HostFault::IoError, PathIn(dir, name) + ": cannot add a line: ");
  node->flushed = node->bytes;
  // As the host's: a new file's name is flushed with its directory, through
  // the operations in use.
  return made ? ::SyncDirectory(dir) : Done();
}

Status MemoryToolFiles::OverwriteInPlace(const DirectoryHandle& dir, const std::string& name, uint64_t offset,
                                         const std::string& bytes) {
  std::shared_ptr<Node> node = NodeIn(dir, name);
  if (node == nullptr || node->directory) return HostSays(HostFault::NotFound, PathIn(dir, name) + ": ");
  if (!Put(*node, static_cast<size_t>(offset), bytes.data(), bytes.size()))
    return HostSays(HostFault::IoError, PathIn(dir, name) + ": ");
  return Done();
}

Status MemoryToolFiles::OverwriteDurably(const DirectoryHandle& dir, const std::string& name, uint64_t offset,
                                         const std::string& bytes) {
  Status status = OverwriteInPlace(dir, name, offset, bytes);
  // Flushed only on success; after a torn write Put has already settled both copies.
  if (status.ok()) NodeIn(dir, name)->flushed = NodeIn(dir, name)->bytes;
  return status;
}

Status MemoryToolFiles::TruncateDurably(const DirectoryHandle& dir, const std::string& name, uint64_t size) {
  std::shared_ptr<Node> node = NodeIn(dir, name);
  if (node == nullptr || node->directory) return HostSays(HostFault::NotFound, PathIn(dir, name) + ": ");
  // Does not pass through Put, so a waiting tear stays for the next write. A size above the
  // present one adds zero bytes.
  node->bytes.resize(static_cast<size_t>(size));
  node->flushed = node->bytes;
  return Done();
}

Status MemoryToolFiles::OpenLockFile(const DirectoryHandle& dir, const std::string& name, bool create,
                                     intptr_t& handle) {
  Dir* held = DirOf(dir);
  if (held == nullptr) return HostSays(HostFault::NotFound, PathIn(dir, name) + ": ");
  std::shared_ptr<Node> node = NodeIn(dir, name);
  // Missing has its own status code, so a caller can tell an absent lock file from a failure.
  // Opening takes no lock; TryLock does.
  if (node == nullptr && !create) return Failure(StatusCode::Missing, PathIn(dir, name) + " is missing");
  if (node == nullptr) held->names[name] = node = NewNode(false);
  if (node->directory) return Failure(PathIn(dir, name) + " is a directory");
  handle = nextHandle_--;
  open_[handle] = {node};
  return Done();
}

Status MemoryToolFiles::TryLock(intptr_t handle, bool exclusive) {
  auto it = open_.find(handle);
  if (it == open_.end()) return HostSays(HostFault::IoError, "");
  Open& open = it->second;
  // A handle is counted once however often it asks, to match the single release in Close.
  if (open.locked) return Done();
  // Shared locks may stand together, while an exclusive one needs the node free of both kinds:
  // with two shared holders a third shared one succeeds and an exclusive one is Busy.
  if (open.node->exclusive || (exclusive && open.node->shared > 0)) return Failure(StatusCode::Busy, "");
  open.locked = true;
  open.exclusive = exclusive;
  if (exclusive)
    open.node->exclusive = true;
  else
    ++open.node->shared;
  return Done();
}

bool MemoryToolFiles::LockStillNamed(intptr_t handle, const DirectoryHandle& dir, const std::string& name) {
  auto it = open_.find(handle);
  // Compares nodes, so a lock file removed, or replaced by another of the same name, no longer
  // counts as the one locked.
  return it != open_.end() && NodeIn(dir, name) == it->second.node;
}

// Answers Done for whatever it is given, without looking whether the name exists.
Status MemoryToolFiles::ReplaceRefusal(const DirectoryHandle&, const std::string&) { return Done(); }
