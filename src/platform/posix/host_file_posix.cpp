// The POSIX host: files through descriptors, host errors as errno values.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host_primitives.h"
#include "platform/posix/posix_host.h"

// Opens, reads, writes, truncates, flushes, locks and closes files through POSIX descriptors,
// reporting failures as DOS error codes with 0 for success. The two opens check the path first,
// then check the descriptor they got, and only then store it in `file.handle`; the calls that take
// a HostFile work on that handle, so an open must have succeeded before them. A failing errno is
// translated together with the operation at hand, because the same errno can mean different DOS
// errors: ENOSPC is disk full on a write but a general failure on a read.
int DosErrorFor(int err, FileOp op) {
  switch (err) {
    case ENOENT:
      // An open for writing carries O_CREAT, so a missing file is no error there; ENOENT then
      // means that a directory on the way is missing.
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
      return (op == FileOp::Create || op == FileOp::Write || op == FileOp::Close) ? kDosDiskFull : kDosGeneralFailure;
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

bool IsNullDevice(const struct stat& st) {
  // `st_rdev` means something only for device files, so both sides must be character devices
  // before the numbers are compared.
  if (!S_ISCHR(st.st_mode)) return false;
  struct stat null;
  return stat(kNullDevicePath, &null) == 0 && S_ISCHR(null.st_mode) && null.st_rdev == st.st_rdev;
}

namespace {

FileIdentity IdentityOf(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// Repeats an open that a signal interrupted; any other failure comes back as -1 with errno still
// set for the caller to translate.
int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
  for (;;) {
    int fd = open(path, flags, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

int Fd(const HostFile& file) { return static_cast<int>(file.handle); }

}  // namespace

int HostOpenInput(const HostPath& path, HostFile& file, OpenedFile& opened) {
  // Decided before the open: a FIFO would wait for a writer, a device act on it.
  struct stat st;
  if (stat(path.path, &st) == 0 && !S_ISREG(st.st_mode)) return kDosAccessDenied;
  // Input is opened for writing as well, so a file this user may only read fails here with access
  // denied. O_NONBLOCK keeps the open from hanging if a FIFO took the name after the check above.
  int fd = OpenRetrying(path.path, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return DosErrorFor(errno, FileOp::OpenInput);
  // The file opened may not be the one looked at a moment before.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || HasNoWriteBit(st)) {
    close(fd);
    return kDosAccessDenied;
  }
  opened.identity = IdentityOf(st);
  opened.onDisk = true;
  file.handle = fd;
  return 0;
}

int HostOpenForWriting(const HostPath& path, HostFile& file, OpenedFile& opened, WriteRefusal refusal) {
  struct stat st;
  if (stat(path.path, &st) == 0) {
    // `refusal` returns 0 to allow the file. Asking before the open means a refused device is
    // never opened.
    if (int code = refusal(ExistingFileOf(st))) return code;
  }
  int fd = OpenRetrying(path.path, O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return DosErrorFor(errno, FileOp::Create);
  // The same rule is asked again of the file really opened, which also covers one just created or
  // swapped in since the first look.
  int code = fstat(fd, &st) != 0 ? DosErrorFor(errno, FileOp::Create) : refusal(ExistingFileOf(st));
  if (code != 0) {
    close(fd);
    return code;
  }
  opened.identity = IdentityOf(st);
  opened.onDisk = S_ISREG(st.st_mode);
  opened.empty = st.st_size == 0;
  file.handle = fd;
  return 0;
}

bool HostIdentityOf(const HostPath& path, FileIdentity& identity) {
  struct stat st;
  if (stat(path.path, &st) != 0) return false;
  identity = IdentityOf(st);
  return true;
}

int HostLockDrive(const char* name, int waitMilliseconds, bool& locked) {
  locked = false;
  int fd = OpenRetrying(name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  // A missing lock file is success with `locked` still false, so the caller must look at both
  // results.
  if (fd < 0) return errno == ENOENT ? 0 : DosErrorFor(errno, FileOp::OpenInput);
  // A FIFO or a directory in its place locks nothing the tools would honour.
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return kDosAccessDenied;
  }
  // Kept open for the rest of the run: the lock goes when the process ends.
  for (int waited = 0;; waited += 10) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      locked = true;
      return 0;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) return DosErrorFor(errno, FileOp::OpenInput);
    if (waited >= waitMilliseconds) return kDosAccessDenied;
    struct timespec pause = {0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
}

bool HostNameExists(const char* name) {
  struct stat st;
  // lstat does not follow links, so a link that leads nowhere still counts as a taken name.
  return lstat(name, &st) == 0;
}

// HostOpenForWriting opens without O_TRUNC, so the old contents last until this call.
int HostTruncate(HostFile& file) { return ftruncate(Fd(file), 0) == 0 ? 0 : DosErrorFor(errno, FileOp::Create); }

int HostReadSome(HostFile& file, unsigned char* buffer, int size, int& done) {
  for (;;) {
    ssize_t n = read(Fd(file), buffer, static_cast<size_t>(size));
    if (n >= 0) {
      // `done` may be less than `size`; 0 for a nonzero `size` means the end of the file.
      done = static_cast<int>(n);
      return 0;
    }
    if (errno != EINTR) return DosErrorFor(errno, FileOp::Read);
  }
}

int HostWriteSome(HostFile& file, const void* bytes, int size, int& done) {
  for (;;) {
    ssize_t n = write(Fd(file), bytes, static_cast<size_t>(size));
    // A write may take only part of the bytes; the caller sends the rest, starting at `done`.
    if (n >= 0) {
      done = static_cast<int>(n);
      return 0;
    }
    if (errno != EINTR) return DosErrorFor(errno, FileOp::Write);
  }
}

int HostAtEnd(HostFile& file, bool& atEnd) {
  off_t position = lseek(Fd(file), 0, SEEK_CUR);
  if (position < 0) return DosErrorFor(errno, FileOp::EndOfFile);
  struct stat st;
  if (fstat(Fd(file), &st) != 0) return DosErrorFor(errno, FileOp::EndOfFile);
  // Greater counts too, since the file may have been cut below the position. An empty file is at
  // its end at once: 0 >= 0.
  atEnd = position >= st.st_size;
  return 0;
}

// A delayed write error may first show up here, so it is translated as for a close: ENOSPC gives
// disk full and EIO a write fault.
int HostFlush(HostFile& file) {
  int result;
  do {
    result = fsync(Fd(file));
  } while (result != 0 && errno == EINTR);
  // The null device and the like cannot be flushed, and have nothing to lose.
  if (result != 0 && errno != EINVAL && errno != ENOTSUP && errno != EOPNOTSUPP)
    return DosErrorFor(errno, FileOp::Close);
  return 0;
}

int HostCloseHandle(HostFile& file) {
  // The descriptor is gone after close even when it reports an error; never retry it.
  if (close(Fd(file)) != 0 && errno != EINTR) return DosErrorFor(errno, FileOp::Close);
  return 0;
}
