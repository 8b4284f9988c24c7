// The POSIX host's probes: the bulletin's open without O_CREAT, and for a
// missing bulletin the directory asked with the effective ids (AT_EACCESS),
// as the kernel asks them of the create.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/host_primitives.h"
#include "platform/host_probe.h"
#include "platform/tool_files.h"
#include "platform/posix/posix_host.h"

namespace {

RunOpenProbe Failed(int err) {
  RunOpenProbe probe;
  probe.dosError = DosErrorFor(err, FileOp::Create);
  probe.hostError = err;
  return probe;
}

std::string UserName(uid_t uid) {
  const passwd* user = getpwuid(uid);
  return user != nullptr ? std::string(user->pw_name) : "uid " + std::to_string(uid);
}

}  // namespace

RunOpenProbe ProbeOpenForWriting(const HostPath& path, WriteRefusal refusal) {
  RunOpenProbe probe;
  struct stat st;
  if (stat(path.path, &st) != 0) {
    if (errno != ENOENT) return Failed(errno);
    // The create makes the file at the end of the name's chain of symbolic
    // links (one that leads nowhere is followed); a chain still a link there
    // is longer than the kernel follows.
    std::string at = LinkTarget(path.path);
    struct stat end;
    if (lstat(at.c_str(), &end) == 0 && S_ISLNK(end.st_mode)) return Failed(ELOOP);
    // A missing directory is ENOENT here as for the create: error 3.
    if (faccessat(AT_FDCWD, ParentOf(at).c_str(), W_OK | X_OK, AT_EACCESS) != 0) return Failed(errno);
    return probe;
  }
  if ((probe.dosError = refusal(ExistingFileOf(st))) != 0) return probe;
  // HostOpenForWriting's flags without O_CREAT: nothing is made (and the
  // run's open truncates nothing either).
  int fd;
  do {
    fd = open(path.path, O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Failed(errno);
  if (fstat(fd, &st) != 0) {
    probe = Failed(errno);
  } else {
    probe.dosError = refusal(ExistingFileOf(st));
  }
  close(fd);
  return probe;
}

FileOwnership OwnershipOf(const std::string& path) {
  FileOwnership ownership;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return ownership;
  ownership.known = true;
  ownership.mine = st.st_uid == geteuid();
  ownership.ownerMayWrite = (st.st_mode & S_IWUSR) != 0;
  ownership.owner = UserName(st.st_uid);
  const group* g = getgrgid(st.st_gid);
  ownership.group = g != nullptr ? std::string(g->gr_name) : std::to_string(st.st_gid);
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  ownership.mode = mode;
  ownership.me = UserName(geteuid());
  return ownership;
}

std::string HostErrorText(int hostError) { return std::strerror(hostError); }
