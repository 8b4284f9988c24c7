// The Windows host: a DOS path means what it says. The drive letter is kept,
// case-blindness and the device names are Windows' own. A UNC path
// (\\server\share) and the \\?\ and \\.\ forms keep their two separators.
#include "platform/dos_path.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "platform/dos_error.h"
#include "platform/dos_path_layout.h"
#include "platform/windows/wide.h"

namespace {

constexpr DosPathStyle kStyle = {'\\', true, nullptr, true};

bool IsSeparator(unsigned char c) { return c == '\\' || c == '/'; }

bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The folder made whole as Windows makes it (GetFullPathNameW), in UTF-8.
std::string FullFolder(const char* dir) {
  std::wstring given = Widen(dir, static_cast<int>(std::strlen(dir)));
  DWORD n = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
  if (n == 0) return "";
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(given.c_str(), n, full.data(), nullptr);
  full.resize(n);
  int bytes =
      WideCharToMultiByte(CP_UTF8, 0, full.c_str(), static_cast<int>(full.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, full.c_str(), static_cast<int>(full.size()), utf8.data(), bytes, nullptr, nullptr);
  return utf8;
}

// Where a whole folder's root ends: after "C:", "\\server\share", "\\?\C:",
// "\\?\UNC\server\share"; 0 when it has none of them.
size_t RootLength(const std::string& full) {
  size_t at = 0;
  if (full.compare(0, 4, "\\\\?\\") == 0 || full.compare(0, 4, "\\\\.\\") == 0) {
    at = 4;
    if (full.compare(at, 4, "UNC\\") != 0) return full.size() >= at + 2 && full[at + 1] == ':' ? at + 2 : 0;
    at += 4;
  } else if (full.size() >= 2 && full[1] == ':') {
    return 2;
  } else if (full.compare(0, 2, "\\\\") != 0) {
    return 0;
  } else {
    at = 2;
  }
  // server\share
  size_t server = full.find('\\', at);
  if (server == std::string::npos) return full.size();
  size_t share = full.find('\\', server + 1);
  return share == std::string::npos ? full.size() : share;
}

// A relative path in a \\?\ folder: Windows takes such a path as it is, so
// "." and ".." are resolved here, as the current folder would resolve them.
int LayOutInVerbatimFolder(const char* hostDir, const Text& dosPath, HostPath& out) {
  HostPath relative;
  int fileStart = 0;
  if (int code = LayOutDosPath(nullptr, dosPath, kStyle, relative, fileStart)) return code;
  std::string path = hostDir;
  while (path.size() > 7 && path.back() == '\\') path.pop_back();
  size_t root = RootLength(path);
  std::string rest = relative.path;
  for (size_t at = 0; at <= rest.size();) {
    size_t end = rest.find('\\', at);
    if (end == std::string::npos) end = rest.size();
    std::string name = rest.substr(at, end - at);
    if (name == "..") {
      size_t cut = path.find_last_of('\\');
      if (cut != std::string::npos && cut >= root) path.resize(cut);
    } else if (name != ".") {
      path += "\\" + name;
    }
    at = end + 1;
  }
  if (path.size() >= sizeof out.path) return kDosPathNotFound;
  std::memcpy(out.path, path.c_str(), path.size() + 1);
  out.len = static_cast<int>(path.size());
  return 0;
}

}  // namespace

int MapDosPathIn(const char* hostDir, const Text& dosPath, HostPath& out) {
  int fileStart = 0;
  bool inFolder = hostDir != nullptr && hostDir[0] != '\0' && std::strcmp(hostDir, ".") != 0;
  bool rooted = dosPath.len > 0 && IsSeparator(dosPath.ch[0]);
  bool unc = rooted && dosPath.len > 1 && IsSeparator(dosPath.ch[1]);
  bool drive = dosPath.len >= 2 && dosPath.ch[1] == ':' && IsLetter(dosPath.ch[0]);
  bool driveRelative = drive && !(dosPath.len > 2 && IsSeparator(dosPath.ch[2]));
  if (inFolder && !drive && !rooted && std::strncmp(hostDir, "\\\\?\\", 4) == 0)
    return LayOutInVerbatimFolder(hostDir, dosPath, out);
  if (!inFolder || unc || (drive && !driveRelative) || (!drive && !rooted))
    return LayOutDosPath(hostDir, dosPath, kStyle, out, fileStart);
  // "C:GEN" and "\GEN" mean what they mean to a run started in `hostDir`:
  // the current folder of drive C is that folder when it is on drive C, and
  // the root is the root of its drive or share.
  std::string full = FullFolder(hostDir);
  size_t root = RootLength(full);
  if (root == 0) return LayOutDosPath(hostDir, dosPath, kStyle, out, fileStart);
  if (driveRelative) {
    bool sameDrive = full[root - 1] == ':' && (full[root - 2] | 0x20) == (dosPath.ch[0] | 0x20);
    if (!sameDrive) return LayOutDosPath(nullptr, dosPath, kStyle, out, fileStart);  // the drive's own current folder
    Text rest;
    rest.len = static_cast<uint8_t>(dosPath.len - 2);
    std::memcpy(rest.ch, dosPath.ch + 2, rest.len);
    return LayOutDosPath(full.c_str(), rest, kStyle, out, fileStart);
  }
  HostPath fromRoot;
  if (int code = LayOutDosPath(nullptr, dosPath, kStyle, fromRoot, fileStart)) return code;
  if (root + static_cast<size_t>(fromRoot.len) >= sizeof out.path) return kDosPathNotFound;
  std::memcpy(out.path, full.data(), root);
  std::memcpy(out.path + root, fromRoot.path, static_cast<size_t>(fromRoot.len) + 1);
  out.len = static_cast<int>(root) + fromRoot.len;
  return 0;
}

bool IsNullDevicePath(const HostPath& path) {
  // Windows' own NUL, in any directory, any case, any extension.
  const char* name = std::strrchr(path.path, '\\');
  name = name == nullptr ? path.path : name + 1;
  return (name[0] | 0x20) == 'n' && (name[1] | 0x20) == 'u' && (name[2] | 0x20) == 'l' &&
         (name[3] == '\0' || name[3] == '.');
}
