// The POSIX host: files through descriptors, host errors as errno values.
#include "platform/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_path.h"
#include "platform/host_primitives.h"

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
      return (op == FileOp::Create || op == FileOp::Write || op == FileOp::Close) ? kDosDiskFull
                                                                                  : kDosGeneralFailure;
    case EFBIG:  // past the file-size limit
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

// The last two input files opened, by device and inode: a run has two, and a
// bulletin that is either of them would destroy the drive's data.
struct FileIdentity {
  dev_t dev;
  ino_t ino;
};
FileIdentity g_inputs[2];
unsigned g_inputsOpened = 0;

void RememberInput(const struct stat& st) { g_inputs[g_inputsOpened++ % 2] = {st.st_dev, st.st_ino}; }

bool IsInput(const struct stat& st) {
  unsigned known = g_inputsOpened < 2 ? g_inputsOpened : 2;
  for (unsigned i = 0; i < known; ++i)
    if (g_inputs[i].dev == st.st_dev && g_inputs[i].ino == st.st_ino) return true;
  return false;
}

bool IsNullDevice(const struct stat& st) {
  if (!S_ISCHR(st.st_mode)) return false;
  struct stat null;
  return stat(kNullDevicePath, &null) == 0 && S_ISCHR(null.st_mode) && null.st_rdev == st.st_rdev;
}

// Whether an existing file may become a bulletin: 0, or why not.
int BulletinRefusal(const struct stat& st) {
  if (IsNullDevice(st)) return 0;
  if (!S_ISREG(st.st_mode)) return kDosAccessDenied;  // a FIFO would block, a device is no file
  if (HasNoWriteBit(st) || IsInput(st)) return kDosAccessDenied;
  return 0;
}

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
  for (;;) {
    int fd = open(path, flags, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

int Fd(const HostFile& file) { return static_cast<int>(file.handle); }

}  // namespace

int HostOpenInput(const Text& dosName, HostFile& file) {
  HostPath host;
  if (int code = MapDosPath(dosName, host)) return code;
  // Decided before the open: a FIFO would wait for a writer, a device act on it.
  struct stat st;
  if (stat(host.path, &st) == 0 && !S_ISREG(st.st_mode)) return kDosAccessDenied;
  int fd = OpenRetrying(host.path, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return DosErrorFor(errno, FileOp::OpenInput);
  // The file opened may not be the one looked at a moment before.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || HasNoWriteBit(st)) {
    close(fd);
    return kDosAccessDenied;
  }
  RememberInput(st);
  file.handle = fd;
  file.sync = false;
  return 0;
}

int HostRead(HostFile& file, unsigned char* buffer, int size) {
  int got = 0;
  while (got < size) {
    ssize_t n = read(Fd(file), buffer + got, static_cast<size_t>(size - got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return DosErrorFor(errno, FileOp::Read);
    }
    if (n == 0) return kDosReadPastEnd;
    got += static_cast<int>(n);
  }
  return 0;
}

int HostAtEnd(HostFile& file, bool& atEnd) {
  off_t position = lseek(Fd(file), 0, SEEK_CUR);
  if (position < 0) return DosErrorFor(errno, FileOp::EndOfFile);
  struct stat st;
  if (fstat(Fd(file), &st) != 0) return DosErrorFor(errno, FileOp::EndOfFile);
  atEnd = position >= st.st_size;
  return 0;
}

int HostCreate(const Text& dosPath, HostFile& file) {
  HostPath host;
  if (int code = MapDosPath(dosPath, host)) return code;
  // Nothing is truncated before it is known that this file may be rewritten.
  struct stat st;
  if (stat(host.path, &st) == 0) {
    if (int code = BulletinRefusal(st)) return code;
  }
  int fd = OpenRetrying(host.path, O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return DosErrorFor(errno, FileOp::Create);
  int code = fstat(fd, &st) != 0 ? DosErrorFor(errno, FileOp::Create) : BulletinRefusal(st);
  if (code == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && ftruncate(fd, 0) != 0)
    code = DosErrorFor(errno, FileOp::Create);
  if (code != 0) {
    close(fd);
    return code;
  }
  file.handle = fd;
  file.sync = true;
  return 0;
}

int HostWrite(HostFile& file, const void* bytes, int count) {
  const char* p = static_cast<const char*>(bytes);
  while (count > 0) {
    ssize_t n = write(Fd(file), p, static_cast<size_t>(count));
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

void HostRelease(HostFile& file) {
  close(Fd(file));
  file = HostFile{};
}

int HostClose(HostFile& file) {
  int fd = Fd(file);
  bool sync = file.sync;
  file = HostFile{};
  int code = 0;
  if (sync) {
    // "created." only for a bulletin that is on the disk. The null device and
    // the like cannot be flushed, and have nothing to lose.
    int result;
    do {
      result = fsync(fd);
    } while (result != 0 && errno == EINTR);
    if (result != 0 && errno != EINVAL && errno != ENOTSUP && errno != EOPNOTSUPP)
      code = DosErrorFor(errno, FileOp::Close);
  }
  // The descriptor is gone after close even when it reports an error; never retry it.
  if (close(fd) != 0 && errno != EINTR && code == 0) code = DosErrorFor(errno, FileOp::Close);
  return code;
}
