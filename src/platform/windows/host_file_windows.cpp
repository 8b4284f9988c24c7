// The Windows host: files through handles, host errors as Windows error codes,
// which for DOS's own errors are DOS's numbers. The read-only attribute is
// DOS's read-only mark, refused for inputs, and told to the rule of a file
// opened for writing.
#include <windows.h>

#include "platform/host_primitives.h"
#include "platform/windows/wide.h"
#include "platform/windows/windows_host.h"

int DosErrorFor(int err, FileOp op) {
  switch (static_cast<DWORD>(err)) {
    case ERROR_FILE_NOT_FOUND:
      return op == FileOp::OpenInput ? kDosFileNotFound : kDosPathNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_FILENAME_EXCED_RANGE:
      return kDosPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
      return kDosTooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return kDosAccessDenied;
    case ERROR_HANDLE_EOF:
      return kDosReadPastEnd;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return kDosDiskFull;
    case ERROR_WRITE_PROTECT:
      return kDosWriteProtected;
    case ERROR_NOT_READY:
      return kDosDriveNotReady;
    case ERROR_WRITE_FAULT:
      return kDosWriteFault;
    case ERROR_READ_FAULT:
    case ERROR_CRC:
      return kDosReadFault;
    default:
      return kDosGeneralFailure;
  }
}

namespace {

HANDLE Handle(const HostFile& file) { return reinterpret_cast<HANDLE>(file.handle); }

int LastError(FileOp op) { return DosErrorFor(static_cast<int>(GetLastError()), op); }

bool IdentityOf(HANDLE h, FileIdentity& id) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return false;
  id.volume = info.dwVolumeSerialNumber;
  id.file = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

// DOS's read-only mark refuses a write open with 5, whoever runs the program
// (wine, run as root, would let the open through).
bool HasReadOnlyMark(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

int HostOpenInput(const HostPath& host, HostFile& file, OpenedFile& opened) {
  std::wstring path = Widen(host.path, host.len);
  if (HasReadOnlyMark(path)) return kDosAccessDenied;
  // Other nodes of the board may have the drive's files open.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError(FileOp::OpenInput);
  if (GetFileType(h) != FILE_TYPE_DISK || !IdentityOf(h, opened.identity)) {
    CloseHandle(h);
    return kDosAccessDenied;  // a device or a pipe is no file of the drive
  }
  opened.onDisk = true;
  file.handle = reinterpret_cast<intptr_t>(h);
  return 0;
}

int HostOpenForWriting(const HostPath& host, HostFile& file, OpenedFile& opened, WriteRefusal refusal) {
  std::wstring path = Widen(host.path, host.len);
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (int code = refusal(ExistingFileOf(attributes))) return code;  // and the file is left as it is
  }
  // Callers may read a bulletin while it is written.
  HANDLE h =
      CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError(FileOp::Create);
  ExistingFile now = ExistingFileOf(h);
  opened.onDisk = now.kind == FileKind::Disk;  // NUL and the console are not
  int code = refusal(now);
  if (code == 0 && opened.onDisk && !IdentityOf(h, opened.identity)) code = kDosAccessDenied;
  if (code != 0) {
    CloseHandle(h);
    return code;
  }
  file.handle = reinterpret_cast<intptr_t>(h);
  return 0;
}

bool HostIdentityOf(const HostPath& host, FileIdentity& identity) {
  HANDLE h = CreateFileW(Widen(host.path, host.len).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool known = IdentityOf(h, identity);
  CloseHandle(h);
  return known;
}

int HostLockDrive(const char* name, int waitMilliseconds, bool& locked) {
  locked = false;
  HANDLE h = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : LastError(FileOp::OpenInput);
  // Kept open for the rest of the run: the lock goes when the process ends.
  for (int waited = 0;; waited += 10) {
    OVERLAPPED at = {};
    if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
      locked = true;
      return 0;
    }
    if (waited >= waitMilliseconds) return kDosAccessDenied;
    Sleep(10);
  }
}

bool HostNameExists(const char* name) { return GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES; }

int HostTruncate(HostFile& file) {
  // The position is 0: this empties the file.
  return SetEndOfFile(Handle(file)) ? 0 : LastError(FileOp::Create);
}

int HostReadSome(HostFile& file, unsigned char* buffer, int size, int& done) {
  DWORD n = 0;
  if (!ReadFile(Handle(file), buffer, static_cast<DWORD>(size), &n, nullptr)) return LastError(FileOp::Read);
  done = static_cast<int>(n);
  return 0;
}

int HostWriteSome(HostFile& file, const void* bytes, int size, int& done) {
  DWORD n = 0;
  if (!WriteFile(Handle(file), bytes, static_cast<DWORD>(size), &n, nullptr)) return LastError(FileOp::Write);
  done = static_cast<int>(n);
  return 0;
}

int HostAtEnd(HostFile& file, bool& atEnd) {
  LARGE_INTEGER position, size, zero;
  zero.QuadPart = 0;
  if (!SetFilePointerEx(Handle(file), zero, &position, FILE_CURRENT) || !GetFileSizeEx(Handle(file), &size))
    return LastError(FileOp::EndOfFile);
  atEnd = position.QuadPart >= size.QuadPart;
  return 0;
}

int HostFlush(HostFile& file) { return FlushFileBuffers(Handle(file)) ? 0 : LastError(FileOp::Close); }

int HostCloseHandle(HostFile& file) { return CloseHandle(Handle(file)) ? 0 : LastError(FileOp::Close); }
