// The Windows host: files through handles, host errors as Windows error codes,
// which for DOS's own errors are DOS's numbers. The read-only attribute refuses
// a write open through Windows itself, for inputs and bulletins alike.
#include <windows.h>

#include "platform/dos_path.h"
#include "platform/host_file.h"
#include "platform/host_primitives.h"
#include "platform/windows/wide.h"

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

// The last two input files opened, by volume and file index: a bulletin that
// is either of them would destroy the drive's data.
struct FileIdentity {
  DWORD volume, high, low;
};
FileIdentity g_inputs[2];
unsigned g_inputsOpened = 0;

bool IdentityOf(HANDLE h, FileIdentity& id) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return false;
  id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
  return true;
}

bool IsInput(const FileIdentity& id) {
  unsigned known = g_inputsOpened < 2 ? g_inputsOpened : 2;
  for (unsigned i = 0; i < known; ++i)
    if (g_inputs[i].volume == id.volume && g_inputs[i].high == id.high && g_inputs[i].low == id.low) return true;
  return false;
}

// DOS's read-only mark refuses a write open with 5, whoever runs the program
// (wine, run as root, would let the open through).
bool HasReadOnlyMark(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The host path of a DOS path, in UTF-16; 0 or a DOS error.
int WidePath(const Text& dosPath, std::wstring& wide) {
  HostPath host;
  if (int code = MapDosPath(dosPath, host)) return code;
  wide = Widen(host.path, host.len);
  return 0;
}

}  // namespace

int HostOpenInput(const Text& dosName, HostFile& file) {
  std::wstring path;
  if (int code = WidePath(dosName, path)) return code;
  if (HasReadOnlyMark(path)) return kDosAccessDenied;
  // Other nodes of the board may have the drive's files open.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError(FileOp::OpenInput);
  FileIdentity id;
  if (GetFileType(h) != FILE_TYPE_DISK || !IdentityOf(h, id)) {
    CloseHandle(h);
    return kDosAccessDenied;  // a device or a pipe is no file of the drive
  }
  g_inputs[g_inputsOpened++ % 2] = id;
  file.handle = reinterpret_cast<intptr_t>(h);
  file.sync = false;
  return 0;
}

int HostRead(HostFile& file, unsigned char* buffer, int size) {
  int got = 0;
  while (got < size) {
    DWORD n = 0;
    if (!ReadFile(Handle(file), buffer + got, static_cast<DWORD>(size - got), &n, nullptr)) {
      return LastError(FileOp::Read);
    }
    if (n == 0) return kDosReadPastEnd;
    got += static_cast<int>(n);
  }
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

int HostCreate(const Text& dosPath, HostFile& file) {
  std::wstring path;
  if (int code = WidePath(dosPath, path)) return code;
  if (HasReadOnlyMark(path)) return kDosAccessDenied;  // and the file is left as it is
  // Opened without truncating: nothing is cut before it is known that this
  // file may be rewritten. Callers may read a bulletin while it is written.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError(FileOp::Create);
  bool disk = GetFileType(h) == FILE_TYPE_DISK;
  FileIdentity id;
  int code = 0;
  if (disk && (!IdentityOf(h, id) || IsInput(id))) {
    code = kDosAccessDenied;
  } else if (disk && !SetEndOfFile(h)) {  // the position is 0: this empties the file
    code = LastError(FileOp::Create);
  }
  if (code != 0) {
    CloseHandle(h);
    return code;
  }
  file.handle = reinterpret_cast<intptr_t>(h);
  file.sync = disk;  // NUL and the console have nothing to flush
  return 0;
}

int HostWrite(HostFile& file, const void* bytes, int count) {
  const char* p = static_cast<const char*>(bytes);
  while (count > 0) {
    DWORD n = 0;
    if (!WriteFile(Handle(file), p, static_cast<DWORD>(count), &n, nullptr)) return LastError(FileOp::Write);
    if (n == 0) return kDosDiskFull;
    p += n;
    count -= static_cast<int>(n);
  }
  return 0;
}

void HostRelease(HostFile& file) {
  CloseHandle(Handle(file));
  file = HostFile{};
}

int HostClose(HostFile& file) {
  HANDLE h = Handle(file);
  bool sync = file.sync;
  file = HostFile{};
  int code = 0;
  // "created." only for a bulletin that is on the disk.
  if (sync && !FlushFileBuffers(h)) code = LastError(FileOp::Close);
  if (!CloseHandle(h) && code == 0) code = LastError(FileOp::Close);
  return code;
}
