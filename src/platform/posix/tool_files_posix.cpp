// The POSIX host's files for the tools.
#include "platform/tool_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/posix/posix_host.h"

const char kHasReadOnlyMark[] = "has no write bit";
std::string ClearReadOnlyCommand(const std::string& path) { return "chmod u+w " + path; }

// A name here is its exact bytes.
std::string NameAsStored(const std::string& path) { return path; }

PathFacts FactsOf(const std::string& path) {
  PathFacts facts;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return facts;
  facts.exists = true;
  facts.regular = S_ISREG(st.st_mode);
  facts.directory = S_ISDIR(st.st_mode);
  facts.nullDevice = IsNullDevice(st);
  facts.readOnlyMark = HasNoWriteBit(st);
  facts.links = static_cast<uint64_t>(st.st_nlink);
  facts.size = static_cast<uint64_t>(st.st_size);
  facts.volume = static_cast<uint64_t>(st.st_dev);
  facts.file = static_cast<uint64_t>(st.st_ino);
  struct stat own;
  facts.symlink = lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode);
  return facts;
}

bool PathExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool SameFile(const PathFacts& a, const PathFacts& b) {
  return a.exists && b.exists && a.volume == b.volume && a.file == b.file;
}

bool DirectoryWritable(const std::string& dir) { return access(dir.c_str(), W_OK | X_OK) == 0; }

std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char here[4096];
  if (getcwd(here, sizeof here) == nullptr) return path;
  return std::string(here) + "/" + path;
}

std::string ParentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

std::string ReadWholeFile(const std::string& path, std::string& bytes) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return path + ": " + std::strerror(errno);
  bytes.clear();
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::string error = path + ": " + std::strerror(errno);
      close(fd);
      return error;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return "";
}

std::string ReadFileStart(const std::string& path, size_t limit, std::string& bytes, uint64_t& size) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return path + ": " + std::strerror(errno);
  bytes.assign(limit, '\0');
  size_t got = 0;
  struct stat st;
  std::string error;
  if (fstat(fd, &st) != 0) error = path + ": " + std::strerror(errno);
  while (error.empty() && got < limit) {
    ssize_t n = read(fd, bytes.data() + got, limit - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = path + ": " + std::strerror(errno);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  bytes.resize(got);
  size = error.empty() ? static_cast<uint64_t>(st.st_size) : 0;
  return error;
}

std::string LinkTarget(const std::string& path) {
  std::string target = path;
  for (int hops = 0; hops < 40; ++hops) {
    char link[4096];
    ssize_t n = readlink(target.c_str(), link, sizeof link - 1);
    if (n < 0) return target;
    link[n] = '\0';
    target = link[0] == '/' ? std::string(link) : ParentOf(target) + "/" + link;
  }
  return target;
}

bool IsSymbolicLink(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

OtherWriters OtherWritersOf(const std::string& dir) {
  OtherWriters writers;
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) return writers;
  writers.known = true;
  writers.everyone = (st.st_mode & S_IWOTH) != 0;
  writers.sticky = (st.st_mode & S_ISVTX) != 0;
  if ((st.st_mode & S_IWGRP) == 0) return writers;
  const group* g = getgrgid(st.st_gid);
  writers.groupName = g != nullptr ? g->gr_name : std::to_string(st.st_gid);
  const passwd* owner = getpwuid(st.st_uid);
  bool ownGroup = owner != nullptr && owner->pw_gid == st.st_gid;
  for (char* const* member = g != nullptr ? g->gr_mem : nullptr; ownGroup && member != nullptr && *member != nullptr;
       ++member)
    ownGroup = std::strcmp(*member, owner->pw_name) == 0;
  writers.group = !ownGroup;
  return writers;
}

std::string ListNames(const std::string& dir, std::vector<std::string>& names) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return dir + ": " + std::strerror(errno);
  names.clear();
  while (const dirent* entry = readdir(d))
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
  closedir(d);
  return "";
}

std::string RemoveFile(const std::string& path) {
  return unlink(path.c_str()) == 0 || errno == ENOENT ? "" : path + ": cannot remove it: " + std::strerror(errno);
}

std::string RenameFile(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0 ? "" : to + ": cannot replace it: " + std::strerror(errno);
}

std::string LinkFile(const std::string& existing, const std::string& name) {
  return link(existing.c_str(), name.c_str()) == 0 ? ""
                                                    : existing + ": cannot keep a second name for it: " +
                                                          std::strerror(errno);
}

std::string SyncDirectory(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return dir + ": cannot open the directory to flush it: " + std::strerror(errno);
  int result;
  do {
    result = fsync(fd);
  } while (result != 0 && errno == EINTR);
  // Some file systems cannot flush a directory and need not.
  std::string error = result != 0 && errno != EINVAL && errno != ENOTSUP && errno != EOPNOTSUPP
                          ? dir + ": cannot flush the directory to the disk: " + std::strerror(errno)
                          : "";
  close(fd);
  return error;
}

LockResult TakeLock(const std::string& path, bool create, bool exclusive, int waitMilliseconds, FileLock& lock,
                    std::string& error) {
  int fd = open(path.c_str(), (create ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0 && !create && errno == ENOENT) return LockResult::Missing;
  if (fd < 0) {
    error = path + ": cannot open the lock file: " + std::strerror(errno);
    return LockResult::Failed;
  }
  // flock locks belong to this open file: a killed holder frees them, and no
  // other descriptor of the same file drops them.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
  for (;;) {
    if (flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) {
      // The holder before may have removed the lock file (a new drive that
      // could not be written): a lock on a file without that name locks
      // nothing, so the name is opened again.
      struct stat held, named;
      if (fstat(fd, &held) == 0 && (stat(path.c_str(), &named) != 0 || named.st_ino != held.st_ino ||
                                    named.st_dev != held.st_dev)) {
        close(fd);
        fd = open(path.c_str(), (create ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0 && !create && errno == ENOENT) return LockResult::Missing;
        if (fd < 0) {
          error = path + ": cannot open the lock file: " + std::strerror(errno);
          return LockResult::Failed;
        }
        continue;
      }
      lock.handle = fd;
      return LockResult::Taken;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      error = path + ": cannot lock it: " + std::strerror(errno);
      close(fd);
      return LockResult::Failed;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      close(fd);
      return LockResult::Busy;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void ReleaseLock(FileLock& lock) {
  if (lock.handle >= 0) close(static_cast<int>(lock.handle));
  lock.handle = -1;
}

std::string ChangeDirectory(const std::string& dir) {
  return chdir(dir.c_str()) == 0 ? "" : dir + ": cannot go into it: " + std::strerror(errno);
}

std::string MakeDirectories(const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return ec ? dir + ": cannot create the directory: " + ec.message() : "";
}

std::string PrepareFile(const std::string& path, const std::string& bytes, PendingFile& pending) {
  // The new file takes the place of the old one, and with it its mode, owner
  // and group: a board that runs as its own user must still open it.
  struct stat old;
  bool replacing = stat(path.c_str(), &old) == 0;
  std::string temp = path + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return path + ": cannot create a temporary file beside it: " + std::strerror(errno);
  auto fail = [&](const char* what) {
    std::string message = path + ": " + what + ": " + std::strerror(errno);
    close(fd);
    unlink(temp.c_str());
    return message;
  };
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("cannot write");
    p += n;
    left -= static_cast<size_t>(n);
  }
  struct stat made;
  if (fstat(fd, &made) != 0) return fail("cannot read back the temporary file");
  if (replacing && (made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
      fchown(fd, old.st_uid, old.st_gid) != 0)
    return fail("cannot give the new file the owner and group of the one it replaces (run as its owner or root)");
  if (fchmod(fd, replacing ? (old.st_mode & 07777) : 0644) != 0) return fail("cannot set its mode");
  if (fsync(fd) != 0) return fail("cannot flush it to the disk");
  if (close(fd) != 0) {
    std::string message = path + ": cannot close: " + std::strerror(errno);
    unlink(temp.c_str());
    return message;
  }
  pending = {path, temp};
  return "";
}

std::string CommitFile(const PendingFile& pending, bool& replaced) {
  replaced = false;
  if (rename(pending.temp.c_str(), pending.path.c_str()) != 0) {
    std::string message = pending.path + ": cannot replace it: " + std::strerror(errno);
    unlink(pending.temp.c_str());
    return message;
  }
  replaced = true;
  return SyncDirectory(ParentOf(pending.path));
}

void DiscardFile(const PendingFile& pending) { unlink(pending.temp.c_str()); }

std::string WriteFileAtomically(const std::string& path, const std::string& bytes) {
  PendingFile pending;
  std::string error = PrepareFile(path, bytes, pending);
  bool replaced = false;
  return error.empty() ? CommitFile(pending, replaced) : error;
}

namespace {

std::string WriteAllAt(int fd, const std::string& bytes, off_t offset, bool append) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = append ? write(fd, p, left) : pwrite(fd, p, left, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::strerror(n < 0 ? errno : ENOSPC);
    p += n;
    offset += n;
    left -= static_cast<size_t>(n);
  }
  return "";
}

}  // namespace

std::string AppendDurably(const std::string& path, const std::string& start, const std::string& bytes,
                          uint64_t& offset) {
  bool existed = PathExists(path);
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return path + ": cannot open it to add a line: " + std::strerror(errno);
  struct stat st;
  std::string error = fstat(fd, &st) != 0 ? std::strerror(errno) : "";
  // One write, so that a line is never split by another writer's.
  std::string text = st.st_size == 0 ? start + bytes : bytes;
  if (error.empty()) {
    offset = static_cast<uint64_t>(st.st_size) + (text.size() - bytes.size());
    error = WriteAllAt(fd, text, 0, true);
  }
  if (error.empty() && fsync(fd) != 0) error = std::strerror(errno);
  if (close(fd) != 0 && error.empty()) error = std::strerror(errno);
  if (!error.empty()) return path + ": cannot add a line: " + error;
  return existed ? "" : SyncDirectory(ParentOf(path));
}

std::string OverwriteDurably(const std::string& path, uint64_t offset, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return path + ": cannot open it: " + std::strerror(errno);
  std::string error = WriteAllAt(fd, bytes, static_cast<off_t>(offset), false);
  if (error.empty() && fsync(fd) != 0) error = std::strerror(errno);
  if (close(fd) != 0 && error.empty()) error = std::strerror(errno);
  return error.empty() ? "" : path + ": cannot write: " + error;
}

std::string TruncateDurably(const std::string& path, uint64_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return path + ": cannot open it: " + std::strerror(errno);
  std::string error = ftruncate(fd, static_cast<off_t>(size)) != 0 || fsync(fd) != 0 ? std::strerror(errno) : "";
  close(fd);
  return error.empty() ? "" : path + ": cannot cut it short: " + error;
}

void KeepFileSizeLimitFromEndingTheTool() { std::signal(SIGXFSZ, SIG_IGN); }
