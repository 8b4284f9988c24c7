// The POSIX host's files for the tools.
#include "platform/tool_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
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

std::string JoinPath(const std::string& dir, const std::string& name) { return dir + "/" + name; }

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

namespace {

const char* KindOf(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

std::string UserName(uid_t uid) {
  const passwd* user = getpwuid(uid);
  return user != nullptr ? std::string(user->pw_name) : "uid " + std::to_string(uid);
}

// Why this user may not write `path` (a file, or the directory a new file
// goes in), and how that is mended, after the system's own words; only those
// words where the owner cannot be looked up.
std::string Denied(const std::string& given, int code) {
  std::string text = std::strerror(code);
  struct stat st;
  if ((code != EACCES && code != EPERM) || stat(given.c_str(), &st) != 0) return text;
  char* real = realpath(given.c_str(), nullptr);
  std::string path = real != nullptr ? std::string(real) : AbsolutePath(given);
  std::free(real);
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  std::string me = UserName(geteuid()), owner = UserName(st.st_uid);
  if (st.st_uid == geteuid())
    return text + ": " + path + " is this user's, " + me + "'s, without its write bit (mode " + mode + "): `chmod u+w " +
           path + "`";
  const group* g = getgrgid(st.st_gid);
  std::string groupName = g != nullptr ? g->gr_name : std::to_string(st.st_gid);
  return text + ": " + path + " belongs to " + owner + " (group " + groupName + ", mode " + mode +
         "), and this user, " + me + ", may not write it: run this as " + owner + ", or let " + me + " write it (`chmod g+w " +
         path + "`, with " + me + " in group " + groupName + ")";
}

std::string NotPlain(const std::string& path, mode_t mode) {
  return path + " is " + KindOf(mode) + ", not a plain file: the drive's files are plain files; move it away";
}

// Opens a drive file without waiting on it, as `what` says (for a message),
// and refuses it unless it is a regular file (with no other name, for
// OwnOnly). -1 with `error` on a failure, errno kept from the open.
int OpenPlain(const std::string& path, int flags, Names names, const char* what, std::string& error,
              mode_t mode = 0644) {
  int fd = open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (names == Names::OwnOnly ? O_NOFOLLOW : 0),
                mode);
  struct stat st;
  if (fd < 0) {
    int failed = errno;
    if (names == Names::OwnOnly && lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      error = path + " is a symbolic link: the drive writes this file in place, so it must be a file of its own; " +
              "put the file itself where the link is";
    else if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      error = NotPlain(path, st.st_mode);
    else
      error = path + ": " + what + Denied(access(path.c_str(), F_OK) == 0 ? path : ParentOf(path), failed);
    errno = failed;
    return -1;
  }
  if (fstat(fd, &st) != 0) {
    error = path + ": " + what + std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    error = NotPlain(path, st.st_mode);
  } else if (names == Names::OwnOnly && st.st_nlink > 1) {
    error = path + " has " + std::to_string(st.st_nlink) + " names (hard links): the drive writes this file in " +
            "place, so it must be a file of its own; copy it and move the copy over it";
  } else {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
  }
  close(fd);
  return -1;
}

}  // namespace

std::string ReadFileStart(const std::string& path, size_t limit, std::string& bytes, uint64_t& size) {
  // A FIFO as QVL.DAT would hold an edit, the lock in its hand, until
  // someone wrote to it.
  std::string error;
  int fd = OpenPlain(path, O_RDONLY, Names::Follow, "", error);
  if (fd < 0) return error;
  bytes.assign(limit, '\0');
  size_t got = 0;
  struct stat st;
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

std::string ReadFileRange(const std::string& path, uint64_t offset, size_t limit, Names names, std::string& bytes,
                          uint64_t& size) {
  std::string error;
  bytes.clear();
  size = 0;
  int fd = OpenPlain(path, O_RDONLY, names, "", error);
  if (fd < 0) return error;
  struct stat st;
  if (fstat(fd, &st) != 0) error = path + ": " + std::strerror(errno);
  uint64_t whole = error.empty() ? static_cast<uint64_t>(st.st_size) : 0;
  if (offset < whole) bytes.resize(static_cast<size_t>(std::min<uint64_t>(limit, whole - offset)));
  size_t got = 0;
  while (error.empty() && got < bytes.size()) {
    ssize_t n = pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = path + ": " + std::strerror(errno);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  bytes.resize(got);
  size = whole;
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
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
  for (;;) {
    int fd = OpenPlain(path, create ? O_RDWR : O_RDONLY, Names::Follow, "cannot open the lock file: ", error);
    if (fd < 0 && !create && errno == ENOENT) {
      error.clear();
      return LockResult::Missing;
    }
    // Made only where no name is: a create through a link that leads nowhere
    // would make the file it names, wherever that is (/etc/nologin, say).
    if (fd < 0 && errno == ENOENT)
      fd = OpenPlain(path, O_RDWR | O_CREAT | O_EXCL, Names::Follow, "cannot open the lock file: ", error,
                     0666);  // as the umask allows: the door's user and the sysop's share it
    if (fd < 0 && errno == EEXIST) {
      struct stat st;
      if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        error = path + " is a symbolic link that leads nowhere: the lock file is made only where no name is; " +
                "remove the link";
        return LockResult::Failed;
      }
      continue;  // made by another program meanwhile
    }
    if (fd < 0) return LockResult::Failed;
    // flock locks belong to this open file: a killed holder frees them, and no
    // other descriptor of the same file drops them.
    for (;;) {
      if (flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) break;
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
    // The file locked must still be the one of that name: a failed command
    // that made the lock file where no drive came of it removes it again, and
    // a lock on the removed file would lock nothing.
    struct stat held, named;
    if (fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      lock.handle = fd;
      return LockResult::Taken;
    }
    close(fd);
  }
}

void ReleaseLock(FileLock& lock) {
  if (lock.handle >= 0) close(static_cast<int>(lock.handle));
  lock.handle = -1;
}

std::string ChangeDirectory(const std::string& dir) {
  return chdir(dir.c_str()) == 0 ? "" : dir + ": cannot go into it: " + std::strerror(errno);
}

void RemoveMadeDirectories(const std::vector<std::string>& made) {
  for (auto it = made.rbegin(); it != made.rend(); ++it) rmdir(it->c_str());
}

std::string MakeDirectories(const std::string& dir, std::vector<std::string>& made) {
  std::vector<std::string> mine;
  for (size_t end = dir.find_first_not_of('/'); end != std::string::npos && end <= dir.size();) {
    end = dir.find('/', end);
    std::string folder = dir.substr(0, end);
    struct stat st;
    if (stat(folder.c_str(), &st) != 0) {
      if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
        std::string message = dir + ": cannot create the directory: " + std::strerror(errno);
        RemoveMadeDirectories(mine);
        return message;
      }
      mine.push_back(folder);
    } else if (!S_ISDIR(st.st_mode)) {
      RemoveMadeDirectories(mine);
      return dir + ": cannot create the directory: " + std::strerror(ENOTDIR);
    }
    if (end == std::string::npos) break;
    end = dir.find_first_not_of('/', end);
  }
  made.insert(made.end(), mine.begin(), mine.end());
  return "";
}

// A file's mode is kept by a replace, not a reason to refuse one.
std::string ReplaceRefusal(const std::string&) { return ""; }

std::string PrepareFile(const std::string& path, const std::string& bytes, PendingFile& pending) {
  // The new file takes the place of the old one, and with it its mode, owner
  // and group: a board that runs as its own user must still open it.
  struct stat old;
  bool replacing = stat(path.c_str(), &old) == 0;
  std::string temp = path + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) {
    int failed = errno;
    return path + ": cannot create a temporary file beside it: " + Denied(ParentOf(path), failed);
  }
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
  // A device or a FIFO is written to, never replaced: a rename over
  // /dev/null would put a file in its place for every program.
  struct stat st, null;
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    if (stat("/dev/null", &null) == 0 && st.st_dev == null.st_dev && st.st_ino == null.st_ino) return "";
    return path + " is not a regular file (a device or a FIFO): write to a file";
  }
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
  std::string error;
  int fd = OpenPlain(path, O_RDWR | O_APPEND | O_CREAT, Names::OwnOnly, "cannot open it to add a line: ", error);
  if (fd < 0) return error;
  struct stat st;
  if (fstat(fd, &st) != 0) error = std::strerror(errno);
  // One write, so that a line is never split by another writer's.
  std::string text = st.st_size == 0 ? start + bytes : bytes;
  char last = '\n';
  if (error.empty() && st.st_size > 0 && pread(fd, &last, 1, st.st_size - 1) != 1) error = std::strerror(errno);
  if (last != '\n' && last != '\r') text = "\r\n" + text;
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
  std::string error;
  int fd = OpenPlain(path, O_WRONLY, Names::OwnOnly, "cannot open it: ", error);
  if (fd < 0) return error;
  error = WriteAllAt(fd, bytes, static_cast<off_t>(offset), false);
  if (error.empty() && fsync(fd) != 0) error = std::strerror(errno);
  if (close(fd) != 0 && error.empty()) error = std::strerror(errno);
  return error.empty() ? "" : path + ": cannot write: " + error;
}

std::string TruncateDurably(const std::string& path, uint64_t size) {
  std::string error;
  int fd = OpenPlain(path, O_WRONLY, Names::OwnOnly, "cannot open it: ", error);
  if (fd < 0) return error;
  error = ftruncate(fd, static_cast<off_t>(size)) != 0 || fsync(fd) != 0 ? std::strerror(errno) : "";
  close(fd);
  return error.empty() ? "" : path + ": cannot cut it short: " + error;
}

void KeepFileSizeLimitFromEndingTheTool() { std::signal(SIGXFSZ, SIG_IGN); }
