/*
 * Serves the run's sequential file calls from the nodes of the drive in memory. Both opens go
 * through Map, which turns a DOS path into a directory and a name there, and give out a handle
 * whose entry in open_ holds the shared node and a position. Reads and writes move that position,
 * and writes go through the drive's Put, so a tear set on the drive cuts them too.
 */
#include "support/memory_run_files.h"

#include <cstring>
#include <vector>

#include "platform/dos_error.h"
#include "text/text_string.h"

namespace {

// Folds ASCII letters only ('q', 113, becomes 'Q', 81); bytes of 128 and above must match exactly.
bool SameBlind(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

int MemoryRunFiles::Map(const Text& dosPath, std::string& dir, std::string& name) const {
  std::vector<std::string> names;
  std::string part;
  // The added separator closes the last part, so OUT\QVL.DAT gives OUT and QVL.DAT through the
  // same branch.
  for (char c : StringOf(dosPath) + "\\") {
    if (c != '\\' && c != '/') {
      part += c;
      continue;
    }
    while (!part.empty() && part.back() == ' ') part.pop_back();
    if (!part.empty()) names.push_back(part);
    part.clear();
  }
  if (names.empty() || names[0].find(':') != std::string::npos) return kDosPathNotFound;
  dir = current_;
  if (memory_.DirAt(dir) == nullptr) return kDosPathNotFound;
  for (size_t i = 0; i < names.size(); ++i) {
    std::string found = names[i];
    std::vector<std::string> there = memory_.NamesIn(dir);
    bool exact = false;
    for (const std::string& held : there) exact = exact || held == names[i];
    // Of several names that differ only in case, the last in sorted order wins; with no match the
    // name stays as typed, which is how a new file gets its spelling.
    if (!exact)
      for (const std::string& held : there)
        if (SameBlind(held, names[i])) found = held;
    // The last name need not exist: each open decides what a missing one means.
    if (i + 1 == names.size()) {
      name = found;
      return 0;
    }
    // As the memory's directories are made ("DRIVE/OUT"), on every host.
    dir += "/" + found;
    if (memory_.DirAt(dir) == nullptr) return kDosPathNotFound;
  }
  return kDosPathNotFound;
}

int MemoryRunFiles::OpenInput(const Text& dosName, HostFile& file, HostPath& path) noexcept {
  path = HostPath{};
  std::string dir, name;
  if (int code = Map(dosName, dir, name)) return code;
  MemoryToolFiles::Dir* held = memory_.DirAt(dir);
  auto it = held->names.find(name);
  if (it == held->names.end()) return kDosFileNotFound;
  if (it->second->directory) return kDosAccessDenied;
  file.handle = memory_.nextHandle_--;
  file.sync = false;
  open_[file.handle] = {it->second, 0};
  // The two slots are filled in turn, so a third input takes the first one's place. Closing an
  // input leaves its slot held.
  inputs_[inputsOpened_++ % 2] = it->second;
  return 0;
}

int MemoryRunFiles::ReadRecord(HostFile& file, unsigned char* buffer, int size) noexcept {
  auto it = open_.find(file.handle);
  if (it == open_.end()) return kDosReadFault;
  Opened& opened = it->second;
  const std::string& bytes = opened.node->bytes;
  size_t wanted = static_cast<size_t>(size);
  // The first test keeps the subtraction from wrapping. With 10 bytes and records of 4, the third
  // read finds 2 left, moves to the end and leaves the buffer untouched.
  if (opened.at >= bytes.size() || bytes.size() - opened.at < wanted) {
    opened.at = bytes.size();
    return kDosReadPastEnd;
  }
  std::memcpy(buffer, bytes.data() + opened.at, wanted);
  opened.at += wanted;
  return 0;
}

int MemoryRunFiles::TestEndOfFile(HostFile& file, bool& atEnd) noexcept {
  auto it = open_.find(file.handle);
  if (it == open_.end()) return kDosReadFault;
  atEnd = it->second.at >= it->second.node->bytes.size();
  return 0;
}

int MemoryRunFiles::OpenForWriting(const Text& dosPath, HostFile& file, OpenedFile& opened,
                                   WriteRefusal refusal) noexcept {
  std::string dir, name;
  if (int code = Map(dosPath, dir, name)) return code;
  MemoryToolFiles::Dir* held = memory_.DirAt(dir);
  // Indexing adds a missing name with a null node, which is how a new file is told from an old one
  // below.
  std::shared_ptr<MemoryToolFiles::Node>& node = held->names[name];
  if (node == nullptr) {
    node = memory_.NewNode(false);
  } else {
    ExistingFile existing;
    existing.kind = node->directory ? FileKind::Other : FileKind::Disk;
    if (int code = refusal(existing)) return code;
    if (node == inputs_[0] || node == inputs_[1]) return kDosAccessDenied;
  }
  file.handle = memory_.nextHandle_--;
  file.sync = false;
  open_[file.handle] = {node, 0};
  opened.onDisk = true;
  opened.empty = node->bytes.empty();
  return 0;
}

int MemoryRunFiles::Truncate(HostFile& file) noexcept {
  auto it = open_.find(file.handle);
  if (it == open_.end()) return kDosWriteFault;
  // Only the working bytes go: the position stays, and the flushed copy keeps the old bytes until
  // a flush.
  it->second.node->bytes.clear();
  return 0;
}

int MemoryRunFiles::WriteBytes(HostFile& file, const void* bytes, int count) noexcept {
  auto it = open_.find(file.handle);
  if (it == open_.end()) return kDosWriteFault;
  Opened& opened = it->second;
  if (!memory_.Put(*opened.node, opened.at, static_cast<const char*>(bytes), static_cast<size_t>(count)))
    return kDosWriteFault;
  opened.at += static_cast<size_t>(count);
  return 0;
}

int MemoryRunFiles::Close(HostFile& file) noexcept {
  auto it = open_.find(file.handle);
  int code = it == open_.end() ? kDosWriteFault : 0;
  // The flush must come before Release, which drops the node and clears file.sync.
  if (code == 0 && file.sync) it->second.node->flushed = it->second.node->bytes;
  Release(file);
  return code;
}

void MemoryRunFiles::Release(HostFile& file) noexcept {
  open_.erase(file.handle);
  file.handle = -1;
  file.sync = false;
}
