#include "platform/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_path.h"
#include "platform/fault_injection.h"

int DosErrorFor(int err, FileOp op) {
  switch (err) {
    case ENOENT:
      return op == FileOp::OpenInput ? kDosFileNotFound : kDosPathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
      return kDosAccessDenied;
    case EROFS:
      return op == FileOp::OpenInput ? kDosAccessDenied : kDosWriteProtected;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return (op == FileOp::Write || op == FileOp::Close) ? kDosDiskFull : kDosGeneralFailure;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return kDosDriveNotReady;
    case EIO:
      if (op == FileOp::Read || op == FileOp::EndOfFile) return kDosReadFault;
      if (op == FileOp::Write || op == FileOp::Close) return kDosWriteFault;
      return kDosGeneralFailure;
    default:
      return kDosGeneralFailure;
  }
}

namespace {

bool HasNoWriteBit(const struct stat& st) { return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

}  // namespace

int OpenInputFile(const Text& dosName, HostFile& file) {
  if (int err = InjectedFault()) return DosErrorFor(err, FileOp::OpenInput);
  HostPath host;
  if (int code = MapDosPath(dosName, host)) return code;
  int fd = open(host.path, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return DosErrorFor(errno, FileOp::OpenInput);
  struct stat st;
  if (fstat(fd, &st) == 0 && HasNoWriteBit(st)) {
    close(fd);
    return kDosAccessDenied;
  }
  file.fd = fd;
  return 0;
}

int ReadRecord(HostFile& file, unsigned char* buffer, int size) {
  if (int err = InjectedFault()) return DosErrorFor(err, FileOp::Read);
  int got = 0;
  while (got < size) {
    ssize_t n = read(file.fd, buffer + got, static_cast<size_t>(size - got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return DosErrorFor(errno, FileOp::Read);
    }
    if (n == 0) return kDosReadPastEnd;
    got += static_cast<int>(n);
  }
  return 0;
}

int TestEndOfFile(HostFile& file, bool& atEnd) {
  if (int err = InjectedFault()) return DosErrorFor(err, FileOp::EndOfFile);
  off_t position = lseek(file.fd, 0, SEEK_CUR);
  if (position < 0) return DosErrorFor(errno, FileOp::EndOfFile);
  struct stat st;
  if (fstat(file.fd, &st) != 0) return DosErrorFor(errno, FileOp::EndOfFile);
  atEnd = position >= st.st_size;
  return 0;
}

int CreateTextFile(const Text& dosPath, HostFile& file) {
  if (int err = InjectedFault()) return DosErrorFor(err, FileOp::Create);
  HostPath host;
  if (int code = MapDosPath(dosPath, host)) return code;
  // A read-only file must not be truncated first and refused afterwards.
  struct stat st;
  if (fstatat(AT_FDCWD, host.path, &st, 0) == 0 && HasNoWriteBit(st)) return kDosAccessDenied;
  int fd = open(host.path, O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return DosErrorFor(errno, FileOp::Create);
  file.fd = fd;
  return 0;
}

int WriteBytes(HostFile& file, const void* bytes, int count) {
  if (int err = InjectedFault()) return DosErrorFor(err, FileOp::Write);
  const char* p = static_cast<const char*>(bytes);
  while (count > 0) {
    ssize_t n = write(file.fd, p, static_cast<size_t>(count));
    if (n < 0) {
      if (errno == EINTR) continue;
      return DosErrorFor(errno, FileOp::Write);
    }
    if (n == 0) return kDosDiskFull;
    p += n;
    count -= static_cast<int>(n);
  }
  return 0;
}

int CloseFile(HostFile& file) {
  int fd = file.fd;
  file.fd = -1;
  if (int err = InjectedFault()) {
    if (fd >= 0) close(fd);
    return DosErrorFor(err, FileOp::Close);
  }
  // The descriptor is gone after close even when it reports an error; never retry it.
  if (close(fd) != 0 && errno != EINTR) return DosErrorFor(errno, FileOp::Close);
  return 0;
}
