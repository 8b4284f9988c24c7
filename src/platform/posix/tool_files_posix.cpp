// The POSIX host's files for the tools.
#include "platform/tool_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

#include "platform/posix/posix_host.h"

PathFacts FactsOf(const std::string& path) {
  PathFacts facts;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return facts;
  facts.exists = true;
  facts.regular = S_ISREG(st.st_mode);
  facts.directory = S_ISDIR(st.st_mode);
  facts.nullDevice = IsNullDevice(st);
  facts.readOnlyMark = HasNoWriteBit(st);
  facts.size = static_cast<uint64_t>(st.st_size);
  facts.volume = static_cast<uint64_t>(st.st_dev);
  facts.file = static_cast<uint64_t>(st.st_ino);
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

std::string CommitFile(const PendingFile& pending) {
  if (rename(pending.temp.c_str(), pending.path.c_str()) == 0) return "";
  std::string message = pending.path + ": cannot replace it: " + std::strerror(errno);
  unlink(pending.temp.c_str());
  return message;
}

void DiscardFile(const PendingFile& pending) { unlink(pending.temp.c_str()); }

std::string WriteFileAtomically(const std::string& path, const std::string& bytes) {
  PendingFile pending;
  std::string error = PrepareFile(path, bytes, pending);
  return error.empty() ? CommitFile(pending) : error;
}

void KeepFileSizeLimitFromEndingTheTool() { std::signal(SIGXFSZ, SIG_IGN); }
