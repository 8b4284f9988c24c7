// The POSIX host's files for the tools.
#include "platform/tool_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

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

namespace {

// What a file's status says of it, whichever way the file was named.
void FillFacts(const struct stat& st, PathFacts& facts) {
  facts.exists = true;
  facts.regular = S_ISREG(st.st_mode);
  facts.directory = S_ISDIR(st.st_mode);
  facts.nullDevice = IsNullDevice(st);
  facts.readOnlyMark = HasNoWriteBit(st);
  facts.links = static_cast<uint64_t>(st.st_nlink);
  facts.size = static_cast<uint64_t>(st.st_size);
  facts.volume = static_cast<uint64_t>(st.st_dev);
  facts.file = static_cast<uint64_t>(st.st_ino);
}

}  // namespace

// The facts are those of the file a link leads to. A link that leads nowhere returns early, so it
// looks like a missing path here; HostToolFiles::Facts tells the two apart.
PathFacts HostFactsOf(const std::string& path) {
  PathFacts facts;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return facts;
  FillFacts(st, facts);
  struct stat own;
  facts.symlink = lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode);
  return facts;
}

// Does not follow links, so a link that leads nowhere exists here although HostFactsOf reports no
// file for it.
bool HostPathExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Device and inode number together identify a file, so two hard links to it compare equal. Both
// must exist: the numbers of a missing path were never filled in.
bool SameFile(const PathFacts& a, const PathFacts& b) {
  return a.exists && b.exists && a.volume == b.volume && a.file == b.file;
}

// Making or removing a name needs write permission on the directory and search permission (X_OK)
// to reach into it. access asks with the real user id, while MayWrite asks with the effective one.
bool DirectoryWritable(const std::string& dir) { return access(dir.c_str(), W_OK | X_OK) == 0; }

// Only puts the current directory in front: `..` and links stay as written. If the current
// directory cannot be read, the path comes back still relative.
std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char here[4096];
  if (getcwd(here, sizeof here) == nullptr) return path;
  return std::string(here) + "/" + path;
}

std::string JoinPath(const std::string& dir, const std::string& name) { return dir + "/" + name; }

std::string ParentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  // A slash at index 0 is kept, so "/a" gives "/" and not an empty string; "a/b" gives "a", and a
  // bare "a" gives ".".
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

// If the open fails, `bytes` keeps its old contents; if a read fails later, it holds what was read
// so far. Callers must go by the status.
Status ReadWholeFile(const std::string& path, std::string& bytes) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return HostFailure(path + ": ", errno);
  bytes.clear();
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The message is built before close, which could change errno.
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

// getpwuid returns storage that the next lookup may overwrite, so the name is copied at once. An
// id without an account is shown by its number.
std::string UserName(uid_t uid) {
  const passwd* user = getpwuid(uid);
  return user != nullptr ? std::string(user->pw_name) : "uid " + std::to_string(uid);
}

std::string GroupName(gid_t gid) {
  const group* g = getgrgid(gid);
  return g != nullptr ? std::string(g->gr_name) : "gid " + std::to_string(gid);
}

// The handle is kept as a wider integer so that the shared type suits more than one host; here it
// is always a descriptor.
int Fd(const DirectoryHandle& dir) { return static_cast<int>(dir.handle); }

// The directory's whole path, for a command to paste.
std::string WholePath(const DirectoryHandle& dir) {
  // Given a null buffer, realpath allocates the result, which must be freed; free accepts the null
  // of a failure. An empty directory path means the current directory.
  char* real = realpath(dir.path.empty() ? "." : dir.path.c_str(), nullptr);
  std::string whole = real != nullptr ? std::string(real) : AbsolutePath(dir.path);
  std::free(real);
  return whole;
}

// An empty name stands for the directory itself, here and in AttributesOf, AttributeRefusal and
// Denied.
std::string WholePathIn(const DirectoryHandle& dir, const std::string& name) {
  return name.empty() ? WholePath(dir) : JoinPath(WholePath(dir), name);
}

// The file's attributes (chattr): 0 where the file system keeps none.
unsigned AttributesOf(const DirectoryHandle& dir, const std::string& name) {
  // For the directory itself the descriptor is duplicated, so that the close below ends only the
  // copy and leaves `dir` usable.
  int fd = name.empty() ? dup(Fd(dir))
                        : openat(Fd(dir), name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  // A file that cannot be opened for reading also gives 0, so 0 means that no attribute was seen,
  // not that none is set.
  if (fd < 0) return 0;
  int flags = 0;
  if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) flags = 0;
  close(fd);
  return static_cast<unsigned>(flags);
}

// An attribute that refuses every change, root's too; empty when neither is set.
std::string AttributeRefusal(const DirectoryHandle& dir, const std::string& name) {
  unsigned flags = AttributesOf(dir, name);
  // When both attributes are set, immutable is the one named. The letter below is chosen by the
  // same test, so the word and the chattr command agree.
  const char* which = (flags & FS_IMMUTABLE_FL) != 0 ? "immutable"
                      : (flags & FS_APPEND_FL) != 0  ? "append-only"
                                                     : nullptr;
  if (which == nullptr) return "";
  std::string letter = (flags & FS_IMMUTABLE_FL) != 0 ? "i" : "a";
  std::string whole = WholePathIn(dir, name);
  return whole + " has the " + which + " attribute (`lsattr` shows an " + letter +
         "), which lets no one, root neither, replace, rename or rewrite it, whatever its mode: `chattr -" + letter +
         " " + whole + "` (as root) takes it off";
}

}  // namespace

std::string HowToShare(const DirectoryHandle& dir) {
  std::string whole = WholePath(dir);
  // Mode 2775 carries the setgid bit, by which new files take the directory's group. It lets the
  // group write and others not, which is just what SharedByGroup looks for.
  return "to share a drive with a board that runs as its own user, give it a group of theirs (not root's): `chgrp -R "
         "GROUP " +
         whole + "`, `chmod 2775 " + whole + "`, `chmod g+w " + whole +
         "/*`, and the board's user in "
         "GROUP (`usermod -aG GROUP USER`)";
}

namespace {

// Why this user may not change `name` in the directory (the directory
// itself for ""), and one way to mend it, after the system's own words.
std::string Denied(const DirectoryHandle& dir, const std::string& name, int code) {
  std::string text = std::strerror(code);
  // Only refusals of permission are explained further; other errors return the bare system words.
  // Rename compares against those bare words to see whether a reason was found.
  if (code != EACCES && code != EPERM) return text;
  std::string attribute = AttributeRefusal(dir, name);
  // An attribute on the directory blocks making, removing and renaming names in it, so it is
  // looked at when the file itself has none.
  if (attribute.empty() && !name.empty()) attribute = AttributeRefusal(dir, "");
  if (!attribute.empty()) return text + ": " + attribute;
  struct stat st;
  std::string on = name;
  // If the name is not there, the directory is what refused, so the explanation turns to the
  // directory's owner and mode.
  if (!name.empty() && fstatat(Fd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) on.clear();
  if (on.empty() && fstat(Fd(dir), &st) != 0) return text;
  std::string path = WholePathIn(dir, on);
  // Four octal digits and the ending zero fit: a mode of 0644 prints as "0644", and the mask keeps
  // the value to 07777 at most.
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  std::string me = UserName(geteuid()), owner = UserName(st.st_uid), groupName = GroupName(st.st_gid);
  // The owner can mend the mode alone, so the advice is a chmod and not another user or group.
  if (st.st_uid == geteuid())
    return text + ": " + path + " is this user's, " + me + "'s, without its write bit (mode " + mode +
           "): `chmod u+w " + path + "`";
  std::string fix;
  // Joining the group helps only if the group may write. Group 0 is left out, so that nobody is
  // told to join root's group.
  if ((st.st_mode & S_IWGRP) != 0 && st.st_gid != 0)
    fix = "add " + me + " to group " + groupName + " (`usermod -aG " + groupName + " " + me +
          "`, then log in again), or run this as " + owner;
  else
    fix = "run this as " + owner;
  return text + ": " + path + " belongs to " + owner + " (group " + groupName + ", mode " + mode +
         "), and this user, " + me + ", may not write it: " + fix;
}

std::string NotPlain(const std::string& path, mode_t mode) {
  return path + " is " + KindOf(mode) + ", not a plain file: the drive's files are plain files; move it away";
}

// Where a link points, as its text says.
std::string LinkText(const DirectoryHandle& dir, const std::string& name) {
  // readlinkat adds no ending zero, so the string is built from the returned length. A link that
  // cannot be read shows as "?" and does not spoil the message around it.
  char link[4096];
  ssize_t n = readlinkat(Fd(dir), name.c_str(), link, sizeof link - 1);
  return n < 0 ? std::string("?") : std::string(link, static_cast<size_t>(n));
}

// A link where the drive needs a file of its own.
std::string LinkRefusal(const DirectoryHandle& dir, const std::string& name, Names names) {
  std::string path = PathIn(dir, name);
  struct stat st;
  // With no flags fstatat follows the link, so a failure here means its target cannot be reached.
  // That case is told first, whatever `names` asks for.
  if (fstatat(Fd(dir), name.c_str(), &st, 0) != 0)
    return path + " is a symbolic link to a missing file (" + LinkText(dir, name) +
           "): the drive's files are files of their own in its directory, never links; remove the link";
  if (names == Names::OwnOnly)
    return path +
           " is a symbolic link: the drive writes this file in place, so it must be a file of its own; put the " +
           "file itself where the link is";
  return path + " is a symbolic link (to " + LinkText(dir, name) +
         "): an edit never reads or writes the drive's files through a link, since whoever may write the drive's "
         "directory could aim it at any file; put the file itself where the link is (a copy of what it points to), "
         "then edit again";
}

// Opens a drive file by its name in the directory, without waiting on it, as
// `what` says (for a message), and refuses it unless it is a regular file
// (not a link, for NoLink; not a link and with no other name, for OwnOnly):
// a FIFO as QVL.DAT would hold an edit, the lock in its hand, until someone
// wrote to it. What is checked is the file opened, never the name again. -1
// with `status` on a failure, errno kept from the open.
int OpenPlain(const DirectoryHandle& dir, const std::string& name, int flags, Names names, const char* what,
              Status& status, mode_t mode = 0644) {
  const std::string path = PathIn(dir, name);
  int fd = openat(Fd(dir), name.c_str(),
                  flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (names != Names::Follow ? O_NOFOLLOW : 0), mode);
  struct stat st;
  if (fd < 0) {
    // The fstatat calls that pick the message may change errno, so the open's own error is saved
    // first.
    int failed = errno;
    bool link = fstatat(Fd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
    // With O_NOFOLLOW a link is itself the reason for the failure. When links are followed, the
    // link is to blame only if it leads to a missing file; otherwise the target's own error is
    // reported.
    if (link && (names != Names::Follow || failed == ENOENT))
      status = Failure(LinkRefusal(dir, name, names), failed);
    else if (fstatat(Fd(dir), name.c_str(), &st, 0) == 0 && !S_ISREG(st.st_mode))
      status = Failure(NotPlain(path, st.st_mode), failed);
    else
      status =
          Failure(path + ": " + what +
                      Denied(dir, fstatat(Fd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? name : "", failed),
                  failed);
    // OpenLockFile and AppendDurably test errno after a failure to tell a missing file from one
    // just made by another program, so it must be put back last.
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
    // O_NONBLOCK was there only to keep the open from waiting. It is cleared so that the
    // descriptor goes to the caller in the usual blocking mode.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
  }
  close(fd);
  return -1;
}

// A directory shared by its group, as a setgid drive directory is: one every
// user may write (/tmp, say) shares nothing with a group.
bool SharedByGroup(const struct stat& dir) { return (dir.st_mode & S_IWGRP) != 0 && (dir.st_mode & S_IWOTH) == 0; }

// What a file an edit makes gets of the directory: in one its group may
// write, the group and the group's write bit, so that every member edits it
// next; made by root in a directory another user owns, that user as its
// owner and the directory's group, so that the drive stays theirs.
Status GiveNewFile(int fd, const DirectoryHandle& dir, mode_t mode) {
  struct stat d, made;
  // Both are read from open descriptors, so a rename of either name meanwhile cannot mix up the
  // files.
  if (fstat(Fd(dir), &d) != 0 || fstat(fd, &made) != 0) return HostFailure("cannot read back the new file: ", errno);
  bool shared = SharedByGroup(d);
  // When root works in another user's directory, a failed change of owner is an error, because the
  // file would otherwise stay root's. The change of group below is only tried.
  if (geteuid() == 0 && d.st_uid != 0) {
    if (fchown(fd, d.st_uid, d.st_gid) != 0)
      return HostFailure("cannot give the new file to the drive's owner, " + UserName(d.st_uid) + ": ", errno);
  } else if (shared && made.st_gid != d.st_gid) {
    // A member of the group, as the set-up makes the board's user, may; else it stays this user's group.
    (void)fchown(fd, static_cast<uid_t>(-1), d.st_gid);
  }
  // In a shared directory 0644 becomes 0664.
  if (shared) mode |= S_IRGRP | S_IWGRP;
  // The umask may have removed bits when the file was made, so the mode is compared with the real
  // one and set outright. A mode that already fits needs no call.
  if ((made.st_mode & 07777) != mode && fchmod(fd, mode) != 0) return HostFailure("cannot set its mode: ", errno);
  return Done();
}

}  // namespace

// The failure text holds only the system's words, without the path, and `handle` is left alone.
// O_DIRECTORY makes anything but a directory fail with ENOTDIR.
Status HostOpenDirectory(const std::string& path, intptr_t& handle) {
  int fd = open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return HostFailure("", errno);
  handle = fd;
  return Done();
}

void HostCloseDirectory(intptr_t handle) { close(static_cast<int>(handle)); }

// "a/b" gives "b" and a bare "a" gives itself; a path that ends in a slash gives an empty name.
std::string LastNameOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Looks at the name first and then at what it leads to. A link that leads nowhere comes back with
// `named` and `symlink` set and `exists` not set, while a missing name has none of them set.
PathFacts HostToolFiles::Facts(const DirectoryHandle& dir, const std::string& name) {
  PathFacts facts;
  struct stat own;
  if (fstatat(Fd(dir), name.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0) return facts;
  facts.named = true;
  facts.symlink = S_ISLNK(own.st_mode);
  struct stat st;
  if (fstatat(Fd(dir), name.c_str(), &st, 0) != 0) return facts;
  FillFacts(st, facts);
  return facts;
}

Status HostToolFiles::List(const DirectoryHandle& dir, std::vector<std::string>& names) {
  names.clear();
  // Opening "." anew gives the listing its own read position, which a duplicate of the handle
  // would share; a second listing would then start where the last one stopped.
  int fd = openat(Fd(dir), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = fd < 0 ? nullptr : fdopendir(fd);
  if (d == nullptr) {
    Status failed = HostFailure(dir.path + ": ", errno);
    // Once fdopendir succeeds, closedir closes the descriptor too. Only when fdopendir fails must
    // it be closed here.
    if (fd >= 0) close(fd);
    return failed;
  }
  while (const dirent* entry = readdir(d))
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
  closedir(d);
  return Done();
}

// For a missing name the question becomes whether this user may create it. The effective ids are
// asked, as the kernel does at an open, and the attributes are looked at separately since the mode
// does not show them.
bool MayWrite(const DirectoryHandle& dir, const std::string& name) {
  struct stat st;
  if (fstatat(Fd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return faccessat(Fd(dir), ".", W_OK | X_OK, AT_EACCESS) == 0;
  return faccessat(Fd(dir), name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0 &&
         (AttributesOf(dir, name) & (FS_APPEND_FL | FS_IMMUTABLE_FL)) == 0;
}

bool IsDenied(const Status& status) { return status.hostError == EACCES || status.hostError == EPERM; }

Status HostFileSize(intptr_t handle, uint64_t& size) {
  struct stat st;
  if (fstat(static_cast<int>(handle), &st) != 0) return HostFailure("", errno);
  size = static_cast<uint64_t>(st.st_size);
  return Done();
}

// pread leaves the file position alone, so reads at different offsets do not disturb each other.
// `got` may be less than `size`, and 0 for a nonzero `size` means that the offset is at or past
// the end.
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

Status HostToolFiles::WriteSome(intptr_t handle, const char* bytes, size_t size, size_t& wrote) {
  wrote = 0;
  for (;;) {
    ssize_t n = write(static_cast<int>(handle), bytes, size);
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes written is reported as a full disk, so success always means progress and a
    // caller's loop cannot spin. It follows that `size` must not be 0.
    if (n <= 0) return HostFailure("", n < 0 ? errno : ENOSPC);
    wrote = static_cast<size_t>(n);
    return Done();
  }
}

Status HostToolFiles::Flush(intptr_t handle) {
  return fsync(static_cast<int>(handle)) == 0 ? Done() : HostFailure("", errno);
}

Status HostToolFiles::Close(intptr_t handle) {
  return close(static_cast<int>(handle)) == 0 ? Done() : HostFailure("", errno);
}

Status HostToolFiles::ReadRange(const DirectoryHandle& dir, const std::string& name, uint64_t offset, size_t limit,
                                Names names, std::string& bytes, uint64_t& size) {
  // The results are cleared before the open, so a refused file leaves no bytes or size from an
  // earlier read.
  bytes.clear();
  size = 0;
  Status status;
  int fd = OpenPlain(dir, name, O_RDONLY, names, "", status);
  if (fd < 0) return status;
  status = ReadOpenFile(fd, PathIn(dir, name), offset, limit, bytes, size);
  close(fd);
  return status;
}

Status ReadFileHead(const std::string& path, size_t limit, std::string& bytes, uint64_t& size, bool& notAFile) {
  bytes.clear();
  size = 0;
  notAFile = false;
  auto kind = [](mode_t mode) {
    // Asked only about files that are not regular, so what remains after the first three kinds is
    // called a device.
    return S_ISDIR(mode) ? "a directory" : S_ISFIFO(mode) ? "a FIFO" : S_ISSOCK(mode) ? "a socket" : "a device";
  };
  struct stat st;
  // Without O_NONBLOCK a FIFO would hold this open until a writer came. With it the open returns,
  // and the fstat below can refuse the file by its kind.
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
  // A read that fails partway may have left some bytes, so both results are emptied. `notAFile`
  // keeps its value, which lets the caller tell a wrong kind of file from a read error.
  if (!status.ok()) {
    bytes.clear();
    size = 0;
  }
  return status;
}

// Follows links by their text and not through the kernel, so it can also name a file that does not
// exist yet, at the end of a link that leads nowhere.
std::string LinkTarget(const std::string& path) {
  std::string target = path;
  // The limit ends a loop of links. The result is then still a link, which is how
  // ProbeOpenForWriting recognises a chain that is too long.
  for (int hops = 0; hops < 40; ++hops) {
    char link[4096];
    ssize_t n = readlink(target.c_str(), link, sizeof link - 1);
    // readlink fails on anything that is not a link, and on a missing name; either one is the end
    // of the chain.
    if (n < 0) return target;
    link[n] = '\0';
    // A relative link counts from the directory that holds it: if /a/b points to c, the next name
    // is /a/c. An absolute link replaces the whole path.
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
  // With no write bit for the group, neither its name nor its members matter, and `group` and
  // `groupName` keep their defaults.
  if ((st.st_mode & S_IWGRP) == 0) return writers;
  const group* g = getgrgid(st.st_gid);
  writers.groupName = g != nullptr ? g->gr_name : std::to_string(st.st_gid);
  const passwd* owner = getpwuid(st.st_uid);
  // A group counts as the owner's own when it is the owner's primary group and lists no member but
  // the owner. Such a group adds no other writer, so `group` stays false even though the mode lets
  // it write.
  bool ownGroup = owner != nullptr && owner->pw_gid == st.st_gid;
  // The loop stops at the first member with another name. A group that is not in the database has
  // no list to walk, and then the primary group alone decides.
  for (char* const* member = g != nullptr ? g->gr_mem : nullptr; ownGroup && member != nullptr && *member != nullptr;
       ++member)
    ownGroup = std::strcmp(*member, owner->pw_name) == 0;
  writers.group = !ownGroup;
  return writers;
}

Status ListNames(const std::string& dir, std::vector<std::string>& names) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return HostFailure(dir + ": ", errno);
  // Cleared only after the directory has opened, so a failure leaves the caller's list as it was,
  // unlike HostToolFiles::List, which clears first.
  names.clear();
  while (const dirent* entry = readdir(d))
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
  closedir(d);
  return Done();
}

Status HostToolFiles::Remove(const DirectoryHandle& dir, const std::string& name) {
  // A file that is already gone counts as removed, so a clean-up can be repeated. The call takes
  // away a link itself, not the file it points to, and it does not remove directories.
  if (unlinkat(Fd(dir), name.c_str(), 0) == 0 || errno == ENOENT) return Done();
  int failed = errno;
  return Failure(PathIn(dir, name) + ": cannot remove it: " + Denied(dir, name, failed), failed);
}

// A rename replaces an existing `to` in one step, so other programs find either the old file or
// the new one under that name.
Status HostToolFiles::Rename(const DirectoryHandle& dir, const std::string& from, const std::string& to) {
  if (renameat(Fd(dir), from.c_str(), Fd(dir), to.c_str()) == 0) return Done();
  int failed = errno;
  std::string why = Denied(dir, to, failed);
  // If nothing about the target explains the refusal, Denied gave back the bare system words, and
  // the source is asked in its turn.
  if (why == std::strerror(failed)) why = Denied(dir, from, failed);
  return Failure(PathIn(dir, to) + ": cannot replace it: " + why, failed);
}

// linkat fails with EEXIST when `name` is taken, so an earlier second name is never overwritten.
Status HostToolFiles::Link(const DirectoryHandle& dir, const std::string& existing, const std::string& name) {
  return linkat(Fd(dir), existing.c_str(), Fd(dir), name.c_str(), 0) == 0
             ? Done()
             : HostFailure(PathIn(dir, existing) + ": cannot keep a second name for it: ", errno);
}

// A rename, a new file or a removal changes the directory, and flushing the file alone need not
// save its name. This makes the change of names last through a crash.
Status HostToolFiles::SyncDirectory(const DirectoryHandle& dir) {
  int result;
  do {
    result = fsync(Fd(dir));
  } while (result != 0 && errno == EINTR);
  // Some file systems cannot flush a directory and need not.
  return result != 0 && errno != EINVAL && errno != ENOTSUP && errno != EOPNOTSUPP
             ? HostFailure(dir.path + ": cannot flush the directory to the disk: ", errno)
             : Done();
}

Status HostToolFiles::OpenLockFile(const DirectoryHandle& dir, const std::string& name, bool create, intptr_t& handle) {
  const std::string path = PathIn(dir, name);
  // Goes round again when another program makes or swaps the name between the steps; the checks at
  // the top then judge what is there now.
  for (;;) {
    struct stat st;
    // Made only where no name is, and never opened through a link: a create
    // through a link that leads nowhere would make the file it names,
    // wherever that is (/etc/nologin, say).
    if (fstatat(Fd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      if (fstatat(Fd(dir), name.c_str(), &st, 0) != 0)
        return Failure(path + " is a symbolic link that leads nowhere: the lock file is made only where no name is; " +
                           "remove the link",
                       ELOOP);
      return Failure(path + " is a symbolic link: the lock file is a file of its own in the drive's directory, " +
                         "where every edit finds it; remove the link (the next edit makes the file)",
                     ELOOP);
    }
    Status status;
    // The first open never creates. A lock file that already exists is therefore taken as it is,
    // and its owner and mode are left alone.
    int fd = OpenPlain(dir, name, create ? O_RDWR : O_RDONLY, Names::NoLink, "cannot open the lock file: ", status);
    // Only a caller that does not want the file made gets Missing, which sets an absent lock file
    // apart from one that cannot be opened.
    if (fd < 0 && !create && errno == ENOENT) return Failure(StatusCode::Missing, status.message, status.hostError);
    bool made = false;
    if (fd < 0 && errno == ENOENT) {
      // O_EXCL makes the creation fail if anything has the name by now, a link included, so `made`
      // is true only for a file that this call created.
      fd = OpenPlain(dir, name, O_RDWR | O_CREAT | O_EXCL, Names::NoLink, "cannot open the lock file: ", status,
                     0666);  // as the umask allows: the door's user and the sysop's share it
      made = fd >= 0;
    }
    if (fd < 0 && (errno == EEXIST || errno == ELOOP)) continue;  // made by another program meanwhile
    if (fd < 0) return status;
    if (made) {
      struct stat own;
      // Starts from the mode the umask left, not from a fixed one. With umask 022 the file is
      // 0644, and in a shared directory GiveNewFile makes that 0664.
      Status given = fstat(fd, &own) == 0 ? GiveNewFile(fd, dir, own.st_mode & 0777) : HostFailure("", errno);
      if (!given.ok()) {
        close(fd);
        return Failure(path + ": " + given.message, given.hostError);
      }
    }
    handle = fd;
    return Done();
  }
}

// flock locks belong to the open file: a killed holder frees them, and no
// other descriptor of the same file drops them.
Status HostToolFiles::TryLock(intptr_t handle, bool exclusive) {
  if (flock(static_cast<int>(handle), (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return Done();
  // Never waits: a lock held elsewhere comes back as Busy, and an interrupted call is told the
  // same way, so the caller can simply try again. Other errors are real failures.
  if (errno == EWOULDBLOCK || errno == EINTR) return Failure(StatusCode::Busy, "", errno);
  return HostFailure("", errno);
}

// A lock belongs to the file and not to its name. If the file was removed or replaced after the
// open, other programs lock a different file under that name, and this lock keeps none of them
// out. A link put in its place does not match either, as it is not followed.
bool HostLockStillNamed(intptr_t handle, const DirectoryHandle& dir, const std::string& name) {
  struct stat held, named;
  return fstat(static_cast<int>(handle), &held) == 0 &&
         fstatat(Fd(dir), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

// This moves the whole process: relative paths and AbsolutePath count from the new directory
// afterwards, while directory handles already open keep pointing where they did.
Status ChangeDirectory(const std::string& dir) {
  return chdir(dir.c_str()) == 0 ? Done() : HostFailure(dir + ": cannot go into it: ", errno);
}

void RemoveMadeDirectories(const std::vector<std::string>& made) {
  // Goes backwards because a parent is made before its child and can go only when empty. rmdir
  // refuses a directory with something in it, so files put there meanwhile are kept.
  for (auto it = made.rbegin(); it != made.rend(); ++it) rmdir(it->c_str());
}

Status MakeDirectories(const std::string& dir, std::vector<std::string>& made) {
  // Collected apart from `made`, so a failure undoes this call's directories alone and leaves the
  // caller's list untouched.
  std::vector<std::string> mine;
  // Steps from one path part to the next and passes over repeated slashes. For "/a//b" the folders
  // are "/a" and then "/a//b". An empty path, or one of slashes only, has no part and makes
  // nothing.
  for (size_t end = dir.find_first_not_of('/'); end != std::string::npos && end <= dir.size();) {
    end = dir.find('/', end);
    std::string folder = dir.substr(0, end);
    struct stat st;
    if (stat(folder.c_str(), &st) != 0) {
      // EEXIST is accepted because another program may make the directory between the stat and the
      // mkdir.
      if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
        // The status is built before the clean-up, whose rmdir calls may change errno.
        Status failed = HostFailure(dir + ": cannot create the directory: ", errno);
        RemoveMadeDirectories(mine);
        return failed;
      }
      mine.push_back(folder);
    } else if (!S_ISDIR(st.st_mode)) {
      RemoveMadeDirectories(mine);
      return HostFailure(dir + ": cannot create the directory: ", ENOTDIR);
    }
    // No further slash was found, so the folder just handled was the whole path.
    if (end == std::string::npos) break;
    end = dir.find_first_not_of('/', end);
  }
  made.insert(made.end(), mine.begin(), mine.end());
  return Done();
}

// A file's mode is kept by a replace, not a reason to refuse one; an
// attribute that lets no one rename over it (immutable, append-only) is.
Status HostReplaceRefusal(const std::string& path) {
  DirectoryHandle dir;
  // A directory that cannot be opened is no refusal here; only an attribute really seen on the
  // file gives one.
  if (!OpenDirectory(ParentOf(path), dir).ok()) return Done();
  std::string refused = AttributeRefusal(dir, LastNameOf(path));
  return refused.empty() ? Done() : Failure(refused, EPERM);
}

Status HostToolFiles::CreateTemporary(const DirectoryHandle& dir, const std::string& name, intptr_t& handle,
                                      std::string& temp) {
  static std::random_device entropy;
  int fd = -1;
  // Only a name that is already taken is worth another try; any other error ends the loop at once.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    unsigned n = entropy();
    std::string suffix;
    // Writes the number in base 62, lowest digit first: 0 gives "000000" and 62 gives "010000".
    for (int i = 0; i < 6; ++i, n /= 62)
      suffix += "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"[n % 62];
    temp = name + "." + suffix;
    // The file lies in the same directory as its target, so the later rename stays within one file
    // system. Mode 0600 keeps others out until KeepReplaced gives the file its final mode.
    fd = openat(Fd(dir), temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    int failed = errno;
    // The empty name makes Denied explain the directory, since it is the directory that decides
    // whether a file may be made in it.
    return Failure(PathIn(dir, name) + ": cannot create a temporary file beside it: " + Denied(dir, "", failed),
                   failed);
  }
  handle = fd;
  return Done();
}

// The new file takes the place of the old one, and with it its mode, owner
// and group: a board that runs as its own user must still open it. A member
// of the file's group who is not its owner cannot give it the owner: the
// file keeps its group and mode, and the member becomes its owner.
Status HostToolFiles::KeepReplaced(intptr_t handle, const DirectoryHandle& dir, const std::string& name) {
  int fd = static_cast<int>(handle);
  struct stat old, made, d;
  // A link or another kind of file under the name does not count as one to replace, so its owner
  // and mode are not copied; the new file is then treated as one made afresh.
  bool replacing = fstatat(Fd(dir), name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode);
  if (!replacing) return GiveNewFile(fd, dir, 0644);
  if (fstat(fd, &made) != 0 || fstat(Fd(dir), &d) != 0)
    return HostFailure("cannot read back the temporary file: ", errno);
  // First tries owner and group together. If that fails but the group is already right, the file
  // goes on with the new owner; otherwise the group alone is tried, and only its failure stops the
  // replace.
  if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) && fchown(fd, old.st_uid, old.st_gid) != 0 &&
      made.st_gid != old.st_gid && fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
    int failed = errno;
    std::string me = UserName(geteuid());
    return Failure("cannot give the new file the group of the one it replaces (" + GroupName(old.st_gid) +
                       "), since this user, " + me + ", is not in it: run this as " + UserName(old.st_uid) +
                       (old.st_gid == 0 ? std::string() : ", or add " + me + " to group " + GroupName(old.st_gid)) +
                       " (" + std::strerror(failed) + ")",
                   failed);
  }
  mode_t mode = old.st_mode & 07777;
  if (SharedByGroup(d)) mode |= S_IRGRP | S_IWGRP;  // a shared drive's files stay the group's to edit
  // Set after the change of owner, because a chown may clear the setuid and setgid bits.
  if (fchmod(fd, mode) != 0) return HostFailure("cannot set its mode: ", errno);
  return Done();
}

// The result is not looked at: this clears up a file that nobody needs, and a failure must not
// hide the error that led here.
void HostToolFiles::DiscardTemporary(const DirectoryHandle& dir, const std::string& temp) {
  unlinkat(Fd(dir), temp.c_str(), 0);
}

// Readers see the whole old file or the whole new one, never a half-written mix. The change of
// name is not flushed here; SyncDirectory does that.
Status HostToolFiles::ReplaceByTemporary(const DirectoryHandle& dir, const std::string& temp, const std::string& name) {
  if (renameat(Fd(dir), temp.c_str(), Fd(dir), name.c_str()) == 0) return Done();
  int failed = errno;
  return Failure(PathIn(dir, name) + ": cannot replace it: " + Denied(dir, name, failed), failed);
}

// A device or a FIFO is written to, never replaced.
WriteTarget HostWriteTarget(const std::string& path, Status& refusal) {
  struct stat st, null;
  // A missing path is a file still to be made. A directory also goes on as a file, so this
  // function gives no refusal for it.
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
    // For an append `offset` is not used: the descriptor must carry O_APPEND, which puts the bytes
    // at the end as the file is at that moment. pwrite goes to the given place and leaves the file
    // position alone.
    ssize_t n = append ? write(fd, p, left) : pwrite(fd, p, left, offset);
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes written is treated as a full disk; without this the loop would never end.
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

Status HostToolFiles::AppendDurably(const DirectoryHandle& dir, const std::string& name, const std::string& start,
                                    const std::string& bytes, uint64_t& offset) {
  const std::string path = PathIn(dir, name);
  Status status;
  bool made = false;
  int fd = -1;
  // Opens an existing file first and creates one only if there is none. If another program creates
  // it in between, the next turn opens that one; three turns are the limit.
  for (int attempt = 0; fd < 0 && attempt < 3; ++attempt) {
    fd = OpenPlain(dir, name, O_RDWR | O_APPEND, Names::OwnOnly, "cannot open it to add a line: ", status);
    if (fd < 0 && errno == ENOENT) {
      fd = OpenPlain(dir, name, O_RDWR | O_APPEND | O_CREAT | O_EXCL, Names::OwnOnly,
                     "cannot open it to add a line: ", status);
      made = fd >= 0;
      if (fd < 0 && errno == EEXIST) continue;  // made by another program meanwhile
    }
    break;
  }
  if (fd < 0) return status;
  // Only a file this call made gets an owner and mode; an existing one keeps its own.
  if (made) status = GiveNewFile(fd, dir, 0644);
  struct stat st;
  Then(status, fstat(fd, &st) != 0);
  // One write, so that a line is never split by another writer's.
  std::string text = st.st_size == 0 ? start + bytes : bytes;
  // The preset line end means that an empty file gets no line break in front. For other files it
  // is replaced by the real last byte, which is why the file is opened for reading too.
  char last = '\n';
  if (status.ok() && st.st_size > 0) Then(status, pread(fd, &last, 1, st.st_size - 1) != 1);
  // A last line without its end would run into the new one, so a line break goes first.
  if (last != '\n' && last != '\r') text = "\r\n" + text;
  if (status.ok()) {
    // Gives the place of `bytes` itself, past anything put in front. With 10 bytes in the file, a
    // missing line end and 3 new bytes, the text has 5 and the offset is 10 + (5 - 3) = 12.
    offset = static_cast<uint64_t>(st.st_size) + (text.size() - bytes.size());
    status = WriteAllAt(fd, text, 0, true);
    if (!status.ok() && IsDenied(status)) status = Failure(Denied(dir, name, status.hostError), status.hostError);
  }
  if (status.ok()) Then(status, fsync(fd) != 0);
  // Runs whatever happened before, so the descriptor is always given back. A close error counts
  // only if nothing failed earlier.
  Then(status, close(fd) != 0);
  if (!status.ok()) return Failure(path + ": cannot add a line: " + status.message, status.hostError);
  // Flushing the file does not save a new name in the directory, so that is flushed as well when
  // the file was just made.
  return made ? SyncDirectory(dir) : Done();
}

namespace {

// Changes only the given range: the file is neither created nor cut, so it must already exist, and
// bytes past its end make it longer. A failure partway leaves the bytes written so far in place.
Status Overwrite(const DirectoryHandle& dir, const std::string& name, uint64_t offset, const std::string& bytes,
                 bool flush) {
  Status status;
  int fd = OpenPlain(dir, name, O_WRONLY, Names::OwnOnly, "cannot open it: ", status);
  if (fd < 0) return status;
  status = WriteAllAt(fd, bytes, static_cast<off_t>(offset), false);
  if (!status.ok() && IsDenied(status)) status = Failure(Denied(dir, name, status.hostError), status.hostError);
  // Without `flush` the bytes may still be only in the system's memory on return, where a power
  // failure can lose them.
  if (status.ok() && flush) Then(status, fsync(fd) != 0);
  Then(status, close(fd) != 0);
  return status.ok() ? Done() : Failure(PathIn(dir, name) + ": cannot write: " + status.message, status.hostError);
}

}  // namespace

Status HostToolFiles::OverwriteDurably(const DirectoryHandle& dir, const std::string& name, uint64_t offset,
                                       const std::string& bytes) {
  return Overwrite(dir, name, offset, bytes, true);
}

Status HostToolFiles::OverwriteInPlace(const DirectoryHandle& dir, const std::string& name, uint64_t offset,
                                       const std::string& bytes) {
  return Overwrite(dir, name, offset, bytes, false);
}

Status HostToolFiles::TruncateDurably(const DirectoryHandle& dir, const std::string& name, uint64_t size) {
  Status status;
  int fd = OpenPlain(dir, name, O_WRONLY, Names::OwnOnly, "cannot open it: ", status);
  if (fd < 0) return status;
  // The flush runs only after the cut has worked, so errno belongs to the call that failed. A size
  // beyond the end makes the file longer, filled with zeros.
  Then(status, ftruncate(fd, static_cast<off_t>(size)) != 0 || fsync(fd) != 0);
  if (!status.ok() && IsDenied(status)) status = Failure(Denied(dir, name, status.hostError), status.hostError);
  close(fd);
  return status.ok() ? Done()
                     : Failure(PathIn(dir, name) + ": cannot cut it short: " + status.message, status.hostError);
}

// By default this signal ends the process. Once it is ignored, the write fails with EFBIG instead,
// and the usual error handling can report it.
void KeepFileSizeLimitFromEndingTheTool() { std::signal(SIGXFSZ, SIG_IGN); }

std::string UnreachableShare(const std::string&) { return ""; }
