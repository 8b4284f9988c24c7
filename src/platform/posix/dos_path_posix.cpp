// The POSIX host: one file system, so the drive letter is dropped (the rest is
// absolute when it starts with a separator, else relative); a component that
// has no exact match in its directory but matches entries there ignoring
// ASCII case takes the first of those in byte order; a file name that is a DOS
// device (any case, any extension) in an existing directory: NUL becomes the
// null device, the others error 152 (drive not ready).
#include "platform/dos_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/dos_error.h"
#include "platform/dos_path_layout.h"
#include "platform/posix/posix_host.h"

namespace {

unsigned char AsciiLower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

bool EqualIgnoringAsciiCase(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (a[i] == '\0' || b[i] == '\0' ||
        AsciiLower(static_cast<unsigned char>(a[i])) != AsciiLower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool EqualIgnoringAsciiCase(const char* a, const char* b) {
  size_t la = std::strlen(a);
  return la == std::strlen(b) && EqualIgnoringAsciiCase(a, b, la);
}

// The directory that holds the component starting at `start`.
void ParentOf(const HostPath& out, int start, char* parent) {
  if (start == 0) {
    std::strcpy(parent, ".");
  } else if (start == 1) {
    std::strcpy(parent, "/");
  } else {
    std::memcpy(parent, out.path, static_cast<size_t>(start - 1));
    parent[start - 1] = '\0';
  }
}

// The DOS error for a directory that exists but cannot be listed.
int ListingError(int err) {
  switch (err) {
    case EACCES:
    case EPERM:
      return kDosAccessDenied;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case EIO:
      return kDosReadFault;
    default:
      return kDosGeneralFailure;  // ENOMEM among them: never go on with a name that was not looked up
  }
}

// DOS names are case-blind. When the component just appended at `start` has no
// exact match, the first entry of its directory (in byte order) that matches it
// ignoring ASCII case replaces it. A directory that does not exist is left to
// the open or create that follows, which reports it; one that exists but
// cannot be listed stops the lookup, since the name it holds is unknown.
int MatchCase(HostPath& out, int start) {
  struct stat st;
  if (fstatat(AT_FDCWD, out.path, &st, AT_SYMLINK_NOFOLLOW) == 0) return 0;
  if (errno != ENOENT) return 0;  // not searchable, a loop, too long: the open says so
  const char* name = out.path + start;
  char parent[sizeof out.path];
  ParentOf(out, start, parent);
  DIR* dir = opendir(parent);
  if (dir == nullptr) return (errno == ENOENT || errno == ENOTDIR) ? 0 : ListingError(errno);
  char best[256] = "";
  bool found = false;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) break;
    if (!EqualIgnoringAsciiCase(entry->d_name, name)) continue;
    size_t length = std::strlen(entry->d_name);
    if (length < sizeof best && (!found || std::strcmp(entry->d_name, best) < 0)) {
      std::memcpy(best, entry->d_name, length + 1);
      found = true;
    }
  }
  int listingErr = errno;
  closedir(dir);
  if (listingErr != 0) return ListingError(listingErr);
  if (!found) return 0;
  // A case-blind match has the same length in bytes: only ASCII letters differ.
  std::memcpy(out.path + start, best, std::strlen(best));
  return 0;
}

// NUL is the null device, as on DOS, where a sysop names a bulletin NUL to do
// without it; no other DOS device is attached to this host (drive not ready).
// The directory must exist, as DOS's "IF EXIST DIR\NUL" relies on.
int MapDevice(HostPath& out, int start, const char* device) {
  char parent[sizeof out.path];
  ParentOf(out, start, parent);
  struct stat st;
  if (stat(parent, &st) != 0 || !S_ISDIR(st.st_mode)) return kDosPathNotFound;
  if (std::strcmp(device, "NUL") != 0) return kDosDriveNotReady;
  std::strcpy(out.path, kNullDevicePath);
  out.len = static_cast<int>(std::strlen(kNullDevicePath));
  return 0;
}

}  // namespace

int MapDosPathIn(const char* hostDir, const Text& dosPath, HostPath& out) {
  // The drive letter is dropped: one file system, with the current directory
  // (or `hostDir`) for a relative path. Each directory is matched case-blind.
  const DosPathStyle style = {'/', false, MatchCase, false};
  int fileStart = 0;
  if (int code = LayOutDosPath(hostDir, dosPath, style, out, fileStart)) return code;
  if (const char* device = DosDeviceNamed(out.path + fileStart)) return MapDevice(out, fileStart, device);
  return MatchCase(out, fileStart);
}

bool IsNullDevicePath(const HostPath& path) { return std::strcmp(path.path, kNullDevicePath) == 0; }
