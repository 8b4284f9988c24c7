/*
 * Answers what the door needs to know of its host's files and standard error, and adds lines to
 * its log. The access questions go to the kernel and change nothing, while the advice on write
 * access is only text for a message. The log append opens the file first and then judges the open
 * descriptor, so that the file checked is the file written.
 */
#include "platform/door_host.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/tool_files.h"

namespace {

// Device and inode together identify a file, so two descriptors opened separately still compare
// equal.
bool SameFile(const struct stat& a, intptr_t fd) {
  struct stat b;
  return fd >= 0 && fstat(static_cast<int>(fd), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool StandardErrorReachesCaller(const Connection& connection) {
  struct stat st;
  if (fstat(STDERR_FILENO, &st) != 0) return false;
  // A terminal or a socket counts whatever the connection holds; a pipe or plain file counts only
  // when it is also one of the connection's own ends.
  if (isatty(STDERR_FILENO) || S_ISSOCK(st.st_mode)) return true;
  if (S_ISCHR(st.st_mode)) return false;  // the null device
  return SameFile(st, connection.in) || SameFile(st, connection.out);
}

// AT_EACCESS asks for the effective ids, which an open would use, not the real ones.
bool MayRead(const std::string& path) { return faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0; }

bool MayWrite(const std::string& path) { return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0; }

std::string LetUserWrite(const std::string& user, const std::string& dir, const std::string& path) {
  struct stat st;
  std::string group = "the drive's group";
  if (stat(dir.c_str(), &st) == 0) {
    const struct group* g = getgrgid(st.st_gid);
    // A group without a name is given by its number, which chgrp takes as well.
    group = g != nullptr ? std::string(g->gr_name) : std::to_string(st.st_gid);
  }
  return "give the drive's files its group with its write bit (`chgrp " + group + " " + path + "` and `chmod g+w " +
         path + "`), with " + user + " in group " + group;
}

Status AppendLogLine(const std::string& path, const std::string& like, const std::string& line) {
  int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW;
  bool made = true;
  // O_EXCL tells a file made here from one already there, since only a new one gets its group and
  // mode set below. O_NONBLOCK keeps the open from waiting on a special file.
  int fd = open(path.c_str(), flags | O_CREAT | O_EXCL, 0644);
  if (fd < 0 && errno == EEXIST) {
    made = false;
    fd = open(path.c_str(), flags);
  }
  if (fd < 0) {
    int failed = errno;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      return Failure(path +
                         " is a symbolic link: the log is a file of its own; put a file there or let the door "
                         "make one",
                     failed);
    return Failure(path + ": " + std::strerror(failed), failed);
  }
  struct stat st;
  Status status;
  if (fstat(fd, &st) != 0) {
    status = Failure(path + ": " + std::strerror(errno), errno);
  } else if (!S_ISREG(st.st_mode)) {
    status = Failure(path + " is not a regular file: the log is a plain file; move it away");
  } else if (st.st_nlink > 1) {
    status = Failure(path + " has " + std::to_string(st.st_nlink) +
                     " names (hard links): the log is a file of its "
                     "own; move it away");
  } else {
    // A model of mode 0444 gives 0644, one of 0775 gives 0664. A failure of either change is
    // ignored and the line is still written.
    if (made) {
      // As the drive's other files: the directory's group, and the mode of
      // one of its files, so that the sysop's group reads it.
      struct stat dir, model;
      if (stat(ParentOf(path).c_str(), &dir) == 0 && dir.st_gid != st.st_gid) (void)!fchown(fd, -1, dir.st_gid);
      // Never a mode that the door cannot add to.
      if (!like.empty() && stat(like.c_str(), &model) == 0) (void)!fchmod(fd, (model.st_mode & 0666) | S_IWUSR);
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // O_APPEND puts the line at the end even when another process has added one since the open.
    ssize_t wrote = write(fd, line.data(), line.size());
    if (wrote < 0)
      status = Failure(path + ": cannot add a line: " + std::strerror(errno), errno);
    else if (static_cast<size_t>(wrote) != line.size())
      status = Failure(path + ": cannot add a line: the disk took only part of it");
  }
  close(fd);
  return status;
}
