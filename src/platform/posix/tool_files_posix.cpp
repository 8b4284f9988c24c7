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
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/posix/posix_host.h"
#include "platform/tool_file_primitives.h"

namespace {

// The host's words for errno `code`, after what failed.
Status HostFailure(const std::string& what, int code) { return Failure(what + std::strerror(code), code); }

}  // namespace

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

Status ReadWholeFile(const std::string& path, std::string& bytes) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return HostFailure(path + ": ", errno);
  bytes.clear();
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Status failed = HostFailure(path + ": ", errno);
      close(fd);
      return failed;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return Done();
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
// OwnOnly): a FIFO as QVL.DAT would hold an edit, the lock in its hand, until
// someone wrote to it. -1 with `status` on a failure, errno kept from the open.
int OpenPlain(const std::string& path, int flags, Names names, const char* what, Status& status, mode_t mode = 0644) {
  int fd = open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (names == Names::OwnOnly ? O_NOFOLLOW : 0),
                mode);
  struct stat st;
  if (fd < 0) {
    int failed = errno;
    if (names == Names::OwnOnly && lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      status = Failure(path + " is a symbolic link: the drive writes this file in place, so it must be a file of its " +
                           "own; put the file itself where the link is",
                       failed);
    else if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      status = Failure(NotPlain(path, st.st_mode), failed);
    else
      status = Failure(path + ": " + what + Denied(access(path.c_str(), F_OK) == 0 ? path : ParentOf(path), failed),
                       failed);
    errno = failed;
    return -1;
  }
  if (fstat(fd, &st) != 0) {
    status = HostFailure(path + ": " + what, errno);
  } else if (!S_ISREG(st.st_mode)) {
    status = Failure(NotPlain(path, st.st_mode));
  } else if (names == Names::OwnOnly && st.st_nlink > 1) {
    status = Failure(path + " has " + std::to_string(st.st_nlink) + " names (hard links): the drive writes this " +
                     "file in place, so it must be a file of its own; copy it and move the copy over it");
  } else {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
  }
  close(fd);
  return -1;
}

}  // namespace

Status HostFileSize(intptr_t handle, uint64_t& size) {
  struct stat st;
  if (fstat(static_cast<int>(handle), &st) != 0) return HostFailure("", errno);
  size = static_cast<uint64_t>(st.st_size);
  return Done();
}

Status HostReadAt(intptr_t handle, uint64_t offset, char* into, size_t size, size_t& got) {
  got = 0;
  for (;;) {
    ssize_t n = pread(static_cast<int>(handle), into, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return HostFailure("", errno);
    got = static_cast<size_t>(n);
    return Done();
  }
}

Status HostWriteSome(intptr_t handle, const char* bytes, size_t size, size_t& wrote) {
  wrote = 0;
  for (;;) {
    ssize_t n = write(static_cast<int>(handle), bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return HostFailure("", n < 0 ? errno : ENOSPC);
    wrote = static_cast<size_t>(n);
    return Done();
  }
}

Status HostFlushFile(intptr_t handle) {
  return fsync(static_cast<int>(handle)) == 0 ? Done() : HostFailure("", errno);
}

Status HostCloseFile(intptr_t handle) {
  return close(static_cast<int>(handle)) == 0 ? Done() : HostFailure("", errno);
}

Status ReadFileRange(const std::string& path, uint64_t offset, size_t limit, Names names, std::string& bytes,
                     uint64_t& size) {
  bytes.clear();
  size = 0;
  Status status;
  int fd = OpenPlain(path, O_RDONLY, names, "", status);
  if (fd < 0) return status;
  status = ReadOpenFile(fd, path, offset, limit, bytes, size);
  close(fd);
  return status;
}

Status ReadFileHead(const std::string& path, size_t limit, std::string& bytes, uint64_t& size, bool& notAFile) {
  bytes.clear();
  size = 0;
  notAFile = false;
  auto kind = [](mode_t mode) {
    return S_ISDIR(mode) ? "a directory" : S_ISFIFO(mode) ? "a FIFO" : S_ISSOCK(mode) ? "a socket" : "a device";
  };
  struct stat st;
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    int failed = errno;
    // A socket cannot be opened, nor a device without its driver: named for
    // what they are, not by the open's error ("No such device or address").
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      notAFile = true;
      return Failure(path + " is " + kind(st.st_mode), failed);
    }
    return Failure(path + ": " + std::strerror(failed), failed);
  }
  Status status;
  if (fstat(fd, &st) != 0) {
    int failed = errno;
    status = Failure(path + ": " + std::strerror(failed), failed);
  } else if (!S_ISREG(st.st_mode)) {
    notAFile = true;
    status = Failure(path + " is " + kind(st.st_mode));
  } else {
    status = ReadOpenFile(fd, path, 0, limit, bytes, size);
  }
  close(fd);
  if (!status.ok()) {
    bytes.clear();
    size = 0;
  }
  return status;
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

Status ListNames(const std::string& dir, std::vector<std::string>& names) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return HostFailure(dir + ": ", errno);
  names.clear();
  while (const dirent* entry = readdir(d))
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
  closedir(d);
  return Done();
}

Status HostRemoveFile(const std::string& path) {
  return unlink(path.c_str()) == 0 || errno == ENOENT ? Done() : HostFailure(path + ": cannot remove it: ", errno);
}

Status HostRenameFile(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0 ? Done() : HostFailure(to + ": cannot replace it: ", errno);
}

Status HostLinkFile(const std::string& existing, const std::string& name) {
  return link(existing.c_str(), name.c_str()) == 0 ? Done()
                                                    : HostFailure(existing + ": cannot keep a second name for it: ",
                                                                  errno);
}

Status HostSyncDirectory(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return HostFailure(dir + ": cannot open the directory to flush it: ", errno);
  int result;
  do {
    result = fsync(fd);
  } while (result != 0 && errno == EINTR);
  // Some file systems cannot flush a directory and need not.
  Status status = result != 0 && errno != EINVAL && errno != ENOTSUP && errno != EOPNOTSUPP
                      ? HostFailure(dir + ": cannot flush the directory to the disk: ", errno)
                      : Done();
  close(fd);
  return status;
}

LockOutcome HostOpenLockFile(const std::string& path, bool create, intptr_t& handle) {
  for (;;) {
    Status status;
    int fd = OpenPlain(path, create ? O_RDWR : O_RDONLY, Names::Follow, "cannot open the lock file: ", status);
    if (fd < 0 && !create && errno == ENOENT) return {LockResult::Missing, Done()};
    // Made only where no name is: a create through a link that leads nowhere
    // would make the file it names, wherever that is (/etc/nologin, say).
    if (fd < 0 && errno == ENOENT)
      fd = OpenPlain(path, O_RDWR | O_CREAT | O_EXCL, Names::Follow, "cannot open the lock file: ", status,
                     0666);  // as the umask allows: the door's user and the sysop's share it
    if (fd < 0 && errno == EEXIST) {
      struct stat st;
      if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        return {LockResult::Failed,
                Failure(path + " is a symbolic link that leads nowhere: the lock file is made only where no name is; " +
                            "remove the link",
                        EEXIST)};
      continue;  // made by another program meanwhile
    }
    if (fd < 0) return {LockResult::Failed, status};
    handle = fd;
    return {LockResult::Taken, Done()};
  }
}

// flock locks belong to the open file: a killed holder frees them, and no
// other descriptor of the same file drops them.
LockResult HostTryLock(intptr_t handle, bool exclusive, Status& status) {
  if (flock(static_cast<int>(handle), (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return LockResult::Taken;
  if (errno == EWOULDBLOCK || errno == EINTR) return LockResult::Busy;
  status = HostFailure("", errno);
  return LockResult::Failed;
}

bool HostLockStillNamed(intptr_t handle, const std::string& path) {
  struct stat held, named;
  return fstat(static_cast<int>(handle), &held) == 0 && stat(path.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

Status ChangeDirectory(const std::string& dir) {
  return chdir(dir.c_str()) == 0 ? Done() : HostFailure(dir + ": cannot go into it: ", errno);
}

void RemoveMadeDirectories(const std::vector<std::string>& made) {
  for (auto it = made.rbegin(); it != made.rend(); ++it) rmdir(it->c_str());
}

Status MakeDirectories(const std::string& dir, std::vector<std::string>& made) {
  std::vector<std::string> mine;
  for (size_t end = dir.find_first_not_of('/'); end != std::string::npos && end <= dir.size();) {
    end = dir.find('/', end);
    std::string folder = dir.substr(0, end);
    struct stat st;
    if (stat(folder.c_str(), &st) != 0) {
      if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
        Status failed = HostFailure(dir + ": cannot create the directory: ", errno);
        RemoveMadeDirectories(mine);
        return failed;
      }
      mine.push_back(folder);
    } else if (!S_ISDIR(st.st_mode)) {
      RemoveMadeDirectories(mine);
      return HostFailure(dir + ": cannot create the directory: ", ENOTDIR);
    }
    if (end == std::string::npos) break;
    end = dir.find_first_not_of('/', end);
  }
  made.insert(made.end(), mine.begin(), mine.end());
  return Done();
}

// A file's mode is kept by a replace, not a reason to refuse one.
Status ReplaceRefusal(const std::string&) { return Done(); }

Status HostCreateTemporary(const std::string& path, intptr_t& handle, std::string& temp) {
  temp = path + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) {
    int failed = errno;
    return Failure(path + ": cannot create a temporary file beside it: " + Denied(ParentOf(path), failed), failed);
  }
  handle = fd;
  return Done();
}

// The new file takes the place of the old one, and with it its mode, owner
// and group: a board that runs as its own user must still open it.
Status HostKeepReplaced(intptr_t handle, const std::string& path) {
  int fd = static_cast<int>(handle);
  struct stat old, made;
  bool replacing = stat(path.c_str(), &old) == 0;
  if (fstat(fd, &made) != 0) return HostFailure("cannot read back the temporary file: ", errno);
  if (replacing && (made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
      fchown(fd, old.st_uid, old.st_gid) != 0)
    return HostFailure(
        "cannot give the new file the owner and group of the one it replaces (run as its owner or root): ", errno);
  if (fchmod(fd, replacing ? (old.st_mode & 07777) : 0644) != 0) return HostFailure("cannot set its mode: ", errno);
  return Done();
}

void HostDiscardTemporary(const std::string& temp) { unlink(temp.c_str()); }

Status HostReplaceByTemporary(const std::string& temp, const std::string& path) {
  return rename(temp.c_str(), path.c_str()) == 0 ? Done() : HostFailure(path + ": cannot replace it: ", errno);
}

// A device or a FIFO is written to, never replaced.
WriteTarget HostWriteTarget(const std::string& path, Status& refusal) {
  struct stat st, null;
  if (stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return WriteTarget::File;
  if (stat("/dev/null", &null) == 0 && st.st_dev == null.st_dev && st.st_ino == null.st_ino)
    return WriteTarget::NullDevice;
  refusal = Failure(path + " is not a regular file (a device or a FIFO): write to a file");
  return WriteTarget::Refused;
}

namespace {

Status WriteAllAt(int fd, const std::string& bytes, off_t offset, bool append) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = append ? write(fd, p, left) : pwrite(fd, p, left, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return HostFailure("", n < 0 ? errno : ENOSPC);
    p += n;
    offset += n;
    left -= static_cast<size_t>(n);
  }
  return Done();
}

// The host's words for the last error of a flush or close, kept where a
// step before already failed.
void Then(Status& status, bool failed) {
  if (failed && status.ok()) status = HostFailure("", errno);
}

}  // namespace

Status HostAppendDurably(const std::string& path, const std::string& start, const std::string& bytes,
                         uint64_t& offset) {
  bool existed = PathExists(path);
  Status status;
  int fd = OpenPlain(path, O_RDWR | O_APPEND | O_CREAT, Names::OwnOnly, "cannot open it to add a line: ", status);
  if (fd < 0) return status;
  struct stat st;
  Then(status, fstat(fd, &st) != 0);
  // One write, so that a line is never split by another writer's.
  std::string text = st.st_size == 0 ? start + bytes : bytes;
  char last = '\n';
  if (status.ok() && st.st_size > 0) Then(status, pread(fd, &last, 1, st.st_size - 1) != 1);
  if (last != '\n' && last != '\r') text = "\r\n" + text;
  if (status.ok()) {
    offset = static_cast<uint64_t>(st.st_size) + (text.size() - bytes.size());
    status = WriteAllAt(fd, text, 0, true);
  }
  if (status.ok()) Then(status, fsync(fd) != 0);
  Then(status, close(fd) != 0);
  if (!status.ok()) return Failure(path + ": cannot add a line: " + status.message, status.hostError);
  return existed ? Done() : SyncDirectory(ParentOf(path));
}

namespace {

Status Overwrite(const std::string& path, uint64_t offset, const std::string& bytes, bool flush) {
  Status status;
  int fd = OpenPlain(path, O_WRONLY, Names::OwnOnly, "cannot open it: ", status);
  if (fd < 0) return status;
  status = WriteAllAt(fd, bytes, static_cast<off_t>(offset), false);
  if (status.ok() && flush) Then(status, fsync(fd) != 0);
  Then(status, close(fd) != 0);
  return status.ok() ? Done() : Failure(path + ": cannot write: " + status.message, status.hostError);
}

}  // namespace

Status HostOverwriteDurably(const std::string& path, uint64_t offset, const std::string& bytes) {
  return Overwrite(path, offset, bytes, true);
}

Status HostOverwriteInPlace(const std::string& path, uint64_t offset, const std::string& bytes) {
  return Overwrite(path, offset, bytes, false);
}

Status HostTruncateDurably(const std::string& path, uint64_t size) {
  Status status;
  int fd = OpenPlain(path, O_WRONLY, Names::OwnOnly, "cannot open it: ", status);
  if (fd < 0) return status;
  Then(status, ftruncate(fd, static_cast<off_t>(size)) != 0 || fsync(fd) != 0);
  close(fd);
  return status.ok() ? Done() : Failure(path + ": cannot cut it short: " + status.message, status.hostError);
}

void KeepFileSizeLimitFromEndingTheTool() { std::signal(SIGXFSZ, SIG_IGN); }

std::string UnreachableShare(const std::string&) { return ""; }
