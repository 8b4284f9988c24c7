/*
 * Reads a whole file into memory, and replaces one by way of a temporary beside it. PrepareFile
 * fills the temporary and notes both paths in a PendingFile; then either CommitFile renames it
 * into place or DiscardFile removes it. WriteFileAtomically chains the first two for a single
 * file. The writing functions return an empty string on success.
 */
#include "qvltool/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

std::optional<std::string> ReadWholeFile(const std::string& path, std::string& error) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    // A signal that arrives before any byte was read is no failure, so the read is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = path + ": " + std::strerror(errno);
      close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return bytes;
}

std::string PrepareFile(const std::string& path, const std::string& bytes, PendingFile& pending) {
  // Beside the target, because rename cannot cross file systems; mkstemp puts the real name over
  // the X's in `temp`.
  std::string temp = path + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return path + ": cannot create a temporary file beside it: " + std::strerror(errno);
  auto fail = [&](const char* what) {
    // Built before close and unlink, which may change errno.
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
    // A write may take only part: of 100 bytes with 60 taken, the next round writes the last 40.
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (fchmod(fd, 0644) != 0) return fail("cannot set its mode");
  if (fsync(fd) != 0) return fail("cannot flush it to the disk");
  // `fail` would close the descriptor a second time, so this case cleans up by itself.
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
