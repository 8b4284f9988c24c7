// The Windows host's files for the tools: wide calls throughout, and the
// host's own replace call, which keeps the replaced file's attributes and
// security.
#include "platform/tool_files.h"

#include <windows.h>

#include <filesystem>

#include "platform/tool_file_primitives.h"
#include "platform/windows/system_text.h"
#include "platform/windows/wide.h"

namespace {

// The byte count goes along with the pointer, so Widen is given the length and need not look for a
// closing null; a path's length has to fit in an int.
std::wstring W(const std::string& path) { return Widen(path.data(), static_cast<int>(path.size())); }

// What failed, in Windows' words for the last error.
Status LastFailure(const std::string& what) {
  // Taken before anything else runs here, since SystemText calls into Windows itself and may leave
  // another last error behind.
  DWORD code = GetLastError();
  return Failure(what + SystemText(code), static_cast<int>(code));
}

// Handles cross the tool interface as intptr_t, so that its callers need no Windows type; the
// functions that open a file or folder make the opposite cast when they hand one out.
HANDLE H(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Why a call on `path` failed, with what mends it where Windows' own text
// says neither: the program that holds the file, the attribute that keeps it.
std::string Explained(const std::string& path, DWORD code) {
  // Both codes mean another open handle is in the way, not a missing right, so they share one text
  // and the file's attributes are not asked for.
  if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION)
    return "another program has it open without sharing (an editor, a viewer, the board itself); close it there, "
           "or wait for that program to finish, then try again";
  if (code == ERROR_ACCESS_DENIED) {
    // Access denied has two causes that need different cures, and the attributes tell them apart.
    // A folder is left out because its read-only attribute refuses nothing. Where the attributes
    // cannot be read, the text about permissions below is used.
    DWORD attributes = GetFileAttributesW(Widen(path.data(), static_cast<int>(path.size())).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
        (attributes & FILE_ATTRIBUTE_READONLY) != 0)
      return "access denied: it has the read-only attribute; `attrib -r " + path + "` takes it off";
    return "access denied: this user may not change it or its folder (its owner or its permissions); `icacls " + path +
           "` shows who may, and its owner or an administrator can give this user the right";
  }
  return SystemText(code);
}

// What failed on `path`, explained.
Status Failed(const std::string& what, const std::string& path, DWORD code) {
  // The code comes in as an argument, so a caller may save it, make other Windows calls and still
  // report the first failure.
  return Failure(what + Explained(path, code), static_cast<int>(code));
}
// Reads the last error itself, so it has to be called straight after the call that failed, before
// another Windows call can replace the code.
Status FailedOn(const std::string& what, const std::string& path) { return Failed(what, path, GetLastError()); }

// The device a path names to Windows ("CON", "NUL"; with an extension too,
// where this Windows takes it so), or empty: asked of Windows itself, which
// makes such a path \\.\DEVICE.
std::string DeviceNamed(const std::string& path) {
  if (path.compare(0, 2, "\\\\") == 0) return "";  // a namespace of its own, taken as it is
  std::wstring given = Widen(path.data(), static_cast<int>(path.size()));
  // Asked twice: with no buffer the call returns the length with the closing null, with one the
  // length without it. For C:\a that is 5 and then 4, and the resize below cuts the null off
  // again.
  DWORD n = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
  if (n == 0) return "";
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(given.c_str(), n, full.data(), nullptr);
  full.resize(n);
  if (full.compare(0, 4, L"\\\\.\\") != 0) return "";
  std::string device;
  // Only a to z are raised, by the 32 between the cases in ASCII, so that callers can compare with
  // capitals: \\.\nul gives NUL.
  for (wchar_t c : full.substr(4)) device += static_cast<char>(c >= L'a' && c <= L'z' ? c - 32 : c);
  return device;
}

std::string DeviceNameText(const std::string& device) {
  return device +
         " is one of Windows' device names (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9), which no "
         "file or folder can have";
}

// Judged from the text alone, without asking Windows: the last part up to its first dot, in either
// case. So logs\Nul.txt counts, and nullify does not, its name being longer than three characters.
// Setting bit 0x20 turns N (0x4E) into n (0x6E).
bool NamesNul(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  name = name.substr(0, name.find('.'));
  return name.size() == 3 && (name[0] | 0x20) == 'n' && (name[1] | 0x20) == 'u' && (name[2] | 0x20) == 'l';
}

}  // namespace

// These words stand in the messages of Explained and HostReplaceRefusal too; a change of wording
// has to be made in all three places to keep them alike.
const char kHasReadOnlyMark[] = "has the read-only attribute";
std::string ClearReadOnlyCommand(const std::string& path) { return "attrib -r " + path; }

// Gives the last part of the path in the spelling the folder holds, and leaves the folder part as
// it was given: docs\README.TXT becomes docs\ReadMe.txt if that is the stored name. A path that is
// not found comes back unchanged.
std::string NameAsStored(const std::string& path) {
  // FindFirstFileW would take these characters as a pattern and could answer with the name of some
  // other file.
  if (path.find_first_of("*?") != std::string::npos) return path;
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW(W(path).c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return path;
  FindClose(h);
  std::wstring name = found.cFileName;
  // The name's length is passed without its null, so n counts no null either and the string needs
  // no trimming.
  int n = WideCharToMultiByte(CP_UTF8, 0, name.c_str(), static_cast<int>(name.size()), nullptr, 0, nullptr, nullptr);
  std::string stored(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, name.c_str(), static_cast<int>(name.size()), stored.data(), n, nullptr, nullptr);
  size_t slash = path.find_last_of("\\/");
  return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + stored;
}

PathFacts HostFactsOf(const std::string& path) {
  PathFacts facts;
  // Settled before any file call, so the null device is never looked up as a file and its other
  // facts stay at their defaults.
  if (NamesNul(path)) {
    facts.exists = facts.nullDevice = true;
    return facts;
  }
  // For a link these attributes and this size are the link's own. The volume, file index and link
  // count read further down are those of what it leads to, since that open follows links.
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(W(path).c_str(), GetFileExInfoStandard, &data)) return facts;
  facts.exists = true;
  facts.directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  facts.regular = !facts.directory && (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
  facts.readOnlyMark = !facts.directory && (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  // Every kind of reparse point sets this, a junction too; IsSymbolicLink is narrower and looks at
  // the tag.
  facts.symlink = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  // The two halves are joined after the high one is widened, as the shift would otherwise be made
  // in 32 bits: high 1 and low 5 give 4294967301.
  facts.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  // Asking for no access at all reads the file's identity even while another program holds it
  // unshared. FILE_FLAG_BACKUP_SEMANTICS is what lets the call open a folder. If the open fails,
  // volume and file keep their defaults, and SameFile takes zero in both as unknown.
  HANDLE h = CreateFileW(W(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(h, &info)) {
      facts.volume = info.dwVolumeSerialNumber;
      facts.file = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
      facts.links = info.nNumberOfLinks;
    }
    CloseHandle(h);
  }
  // Opened as quovalen opens its inputs: another program holding the file
  // without sharing makes that open fail.
  if (facts.regular && !facts.readOnlyMark) {
    // OPEN_EXISTING with an immediate close changes nothing in the file. A read-only file is left
    // out above because Windows would refuse the write access whoever holds it. Only a sharing
    // violation sets heldOpen; a refusal for want of rights does not.
    HANDLE probe = CreateFileW(W(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE)
      CloseHandle(probe);
    else
      facts.heldOpen = GetLastError() == ERROR_SHARING_VIOLATION;
  }
  return facts;
}

// A link whose target is gone still exists by this test, since the attributes asked for are the
// link's own. Any failure of the call reads as "not there", a refused one included.
bool HostPathExists(const std::string& path) { return GetFileAttributesW(W(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// Two paths are one file when volume serial and file index both agree, however the paths are
// spelled. Zero in both means the identity was not read, and such facts match nothing, so two
// files that could not be opened are not taken for one.
bool SameFile(const PathFacts& a, const PathFacts& b) {
  return a.exists && b.exists && !a.nullDevice && (a.volume != 0 || a.file != 0) && a.volume == b.volume &&
         a.file == b.file;
}

bool DirectoryWritable(const std::string& dir) {
  // A folder's read-only attribute refuses nothing: try what the run will do.
  std::wstring probe = W(JoinPath(dir, "qvl" + std::to_string(GetCurrentProcessId()) + ".tmp"));
  // CREATE_NEW keeps a file that already has this name from being opened or emptied; the answer is
  // then false. Windows deletes the probe when its handle closes, so nothing needs removing.
  // Process 1234 tries qvl1234.tmp.
  HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

// The path need not exist. If it cannot be resolved it is returned as given, so a caller gets no
// sign of the failure.
std::string AbsolutePath(const std::string& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(W(path)), ec);
  if (ec) return path;
  std::u8string u8 = absolute.u8string();
  return std::string(reinterpret_cast<const char*>(u8.data()), u8.size());
}

// A root keeps its separator, because C: alone means the current folder of that drive: C:\b gives
// C:\, \b gives \, C:b gives C:, a\b gives a, and a bare b gives the current folder as a dot.
std::string ParentOf(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  if (slash == std::string::npos) return path.size() > 2 && path[1] == ':' ? path.substr(0, 2) : ".";
  return path.substr(0, slash == 0 || (slash == 2 && path[1] == ':') ? slash + 1 : slash);
}

// No separator is put after a bare drive: C: and b make C:b, in the drive's current folder, where
// C:\b would be in its root. An empty folder gives the name alone.
std::string JoinPath(const std::string& dir, const std::string& name) {
  bool bare = dir.empty() || dir.back() == '\\' || dir.back() == '/' || (dir.size() == 2 && dir[1] == ':');
  return dir + (bare ? "" : "\\") + name;
}

// Other programs may have the file open for writing, but not in a way that needs its removal
// shared. A failed open leaves `bytes` as it was; a failed read leaves the part read so far.
Status ReadWholeFile(const std::string& path, std::string& bytes) {
  HANDLE h = CreateFileW(W(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FailedOn(path + ": ", path);
  bytes.clear();
  char buffer[65536];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(h, buffer, sizeof buffer, &n, nullptr)) {
      // The message is made before the handle is closed, as CloseHandle may replace the last
      // error.
      Status failed = LastFailure(path + ": ");
      CloseHandle(h);
      return failed;
    }
    // A successful read of no bytes is the end of the file; a short read is not, and the loop goes
    // on.
    if (n == 0) break;
    bytes.append(buffer, n);
  }
  CloseHandle(h);
  return Done();
}

// `size` is set only on success. The message names no file, since only a handle is known here.
Status HostFileSize(intptr_t handle, uint64_t& size) {
  LARGE_INTEGER whole{};
  if (!GetFileSizeEx(H(handle), &whole)) return LastFailure("");
  size = static_cast<uint64_t>(whole.QuadPart);
  return Done();
}

// May read fewer bytes than asked for, so the caller has to look at `got`; zero with success means
// the offset is at or past the end. The size has to fit in a DWORD.
Status HostReadAt(intptr_t handle, uint64_t offset, char* into, size_t size, size_t& got) {
  got = 0;
  OVERLAPPED at{};
  // The offset travels in two 32-bit halves: 0x100000005 becomes 5 with a high half of 1. Without
  // the second line, reads past 4 GiB would land near the file's start.
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD n = 0;
  // A read at a given offset reports the end of the file as an error instead of as zero bytes, so
  // that one code is turned back into success.
  if (!ReadFile(H(handle), into, static_cast<DWORD>(size), &n, &at))
    return GetLastError() == ERROR_HANDLE_EOF ? Done() : LastFailure("");
  got = n;
  return Done();
}

// Writes at the handle's current position and may take only part of the bytes, which `wrote`
// tells. No progress counts as a failure, so a caller that loops cannot loop for ever; `size` has
// to be above zero.
Status HostToolFiles::WriteSome(intptr_t handle, const char* bytes, size_t size, size_t& wrote) {
  DWORD n = 0;
  wrote = 0;
  if (!WriteFile(H(handle), bytes, static_cast<DWORD>(size), &n, nullptr) || n == 0) return LastFailure("");
  wrote = n;
  return Done();
}

Status HostToolFiles::Flush(intptr_t handle) { return FlushFileBuffers(H(handle)) ? Done() : LastFailure(""); }

Status HostToolFiles::Close(intptr_t handle) { return CloseHandle(H(handle)) ? Done() : LastFailure(""); }

namespace {

std::string NotPlain(const std::string& path, const char* kind) {
  return path + " is " + kind + ", not a plain file: the drive's files are plain files; move it away";
}

// Opens a drive file as `what` says (for a message) and refuses it unless it
// is a file on a disk (with no other name, for OwnOnly). INVALID_HANDLE_VALUE
// with `status` on a failure, the last error kept from the open.
HANDLE OpenPlain(const std::string& path, DWORD access, DWORD disposition, Names names, const char* what,
                 Status& status) {
  // Unless links are to be followed, the link itself is opened. Its reparse attribute then shows
  // in the file information below; otherwise the target's attributes would show and the two link
  // checks could not catch it.
  DWORD flags = FILE_ATTRIBUTE_NORMAL | (names != Names::Follow ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  HANDLE h =
      CreateFileW(W(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // Saved because the calls below replace it. It is put back before the return, as OpenLockFile
    // reads the last error to tell a missing file from other failures.
    DWORD failed = GetLastError();
    status = Failed(path + ": " + what, path, failed);
    // This open cannot take a folder and Windows answers access denied, which would send the user
    // after permissions. The check swaps in a message that names the real cause.
    DWORD attributes = GetFileAttributesW(W(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      status = Failure(NotPlain(path, "a directory"), static_cast<int>(failed));
    SetLastError(failed);
    return h;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  // Asked first, since a device or a pipe has no file information to read. The checks run on the
  // open handle, so they hold for the very file that will be used, whatever happens to its name.
  if (GetFileType(h) != FILE_TYPE_DISK) {
    status = Failure(NotPlain(path, "a device or a pipe"));
  } else if (!GetFileInformationByHandle(h, &info)) {
    status = LastFailure(path + ": " + what);
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    status = Failure(NotPlain(path, "a directory"));
  } else if (names == Names::OwnOnly && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    status = Failure(path + " is a symbolic link: the drive writes this file in place, so it must be a file of its " +
                     "own; put the file itself where the link is");
  } else if (names == Names::NoLink && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    status = Failure(path + " is a symbolic link (a reparse point): an edit never reads or writes the drive's files " +
                     "through a link, since whoever may write the drive's folder could aim it at any file; put the " +
                     "file itself where the link is (a copy of what it points to), then edit again");
  } else if (names == Names::OwnOnly && info.nNumberOfLinks > 1) {
    // A write in place would show under every hard-linked name, so only a file with a single name
    // passes OwnOnly.
    status = Failure(path + " has " + std::to_string(info.nNumberOfLinks) + " names (hard links): the drive writes " +
                     "this file in place, so it must be a file of its own; copy it and move the copy over it");
  } else {
    // The only branch that hands the open handle to the caller, who then has to close it; the
    // others fall through to the close below.
    return h;
  }
  CloseHandle(h);
  return INVALID_HANDLE_VALUE;
}

}  // namespace

// Both results are emptied first, so a refused open leaves nothing of an earlier read in them.
// `names` decides whether a link is followed or refused, and the handle is closed whether or not
// the read worked.
Status HostToolFiles::ReadRange(const DirectoryHandle& dir, const std::string& name, uint64_t offset, size_t limit,
                                Names names, std::string& bytes, uint64_t& size) {
  const std::string path = PathIn(dir, name);
  bytes.clear();
  size = 0;
  Status status;
  HANDLE h = OpenPlain(path, GENERIC_READ, OPEN_EXISTING, names, "", status);
  if (h == INVALID_HANDLE_VALUE) return status;
  status = ReadOpenFile(reinterpret_cast<intptr_t>(h), path, offset, limit, bytes, size);
  CloseHandle(h);
  return status;
}

namespace {

// Whether the last part of `path` is one of the names Windows gives a
// device in every folder (CON, NUL, COM1, LPT1, ...), whatever follows a
// dot: opening com1.sys opens the serial port.
bool HasDeviceName(const std::string& path) {
  // The colon counts as a separator too, so C:nul is looked at as nul.
  size_t slash = path.find_last_of("/\\:");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The dot is cut before the spaces are dropped, because a space may stand in front of it: "NUL
  // .txt" becomes "NUL " and then "NUL".
  name = name.substr(0, name.find('.'));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (name == device) return true;
  // The size test comes first, so the character at index 3 is there to read. COM1 matches; COM10
  // and COMX do not.
  return name.size() == 4 && (name.compare(0, 3, "COM") == 0 || name.compare(0, 3, "LPT") == 0) && name[3] >= '0' &&
         name[3] <= '9';
}

}  // namespace

Status ReadFileHead(const std::string& path, size_t limit, std::string& bytes, uint64_t& size, bool& notAFile) {
  bytes.clear();
  size = 0;
  notAFile = false;
  // Refused by name before any open, since opening a serial port or the console already acts on
  // the device.
  if (HasDeviceName(path)) {
    notAFile = true;
    return Failure(path + " names a device");
  }
  std::wstring w = W(path);
  HANDLE h = CreateFileW(w.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // Saved before the attributes are asked for, which may replace it. A folder cannot be opened
    // this way, so it is recognised here, after the failure.
    DWORD code = GetLastError();
    DWORD attributes = GetFileAttributesW(w.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      notAFile = true;
      return Failure(path + " is a directory", static_cast<int>(code));
    }
    return Failure(path + ": " + SystemText(code), static_cast<int>(code));
  }
  Status status;
  // Catches what the name test cannot know, such as a pipe given by its full device path.
  if (GetFileType(h) != FILE_TYPE_DISK) {
    notAFile = true;
    status = Failure(path + " is a device or a pipe");
  } else {
    status = ReadOpenFile(reinterpret_cast<intptr_t>(h), path, 0, limit, bytes, size);
  }
  CloseHandle(h);
  // A read that failed midway hands back nothing, so the caller cannot take a part for the file's
  // head.
  if (!status.ok()) {
    bytes.clear();
    size = 0;
  }
  return status;
}

std::string LinkTarget(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p(W(path));
  // A path that is not a link, or cannot be examined, is returned exactly as given and not made
  // canonical.
  if (!std::filesystem::is_symlink(p, ec)) return path;
  // Resolves links along the whole path, not only the last one, and accepts a target that does not
  // exist, so a link to a file not yet made still gives a path.
  std::filesystem::path target = std::filesystem::weakly_canonical(p, ec);
  if (ec) return path;
  std::u8string u8 = target.u8string();
  return std::string(reinterpret_cast<const char*>(u8.data()), u8.size());
}

bool IsSymbolicLink(const std::string& path) {
  if (path.find_first_of("*?") != std::string::npos) return false;  // a pattern, to FindFirstFileW
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW(W(path).c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return false;
  FindClose(h);
  // dwReserved0 holds the reparse tag only where the attribute is set, hence the order. The tag
  // keeps junctions and other reparse points out.
  return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && data.dwReserved0 == IO_REPARSE_TAG_SYMLINK;
}

// The folder is held open without sharing its removal or rename, so that
// the drive's files stay the ones of that folder while it is held.
Status HostOpenDirectory(const std::string& path, intptr_t& handle) {
  // An empty path means the current folder. `handle` is set only on success, and the caller gives
  // it back through HostCloseDirectory.
  HANDLE h =
      CreateFileW(W(path.empty() ? std::string(".") : path).c_str(), FILE_LIST_DIRECTORY,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastFailure("");
  handle = reinterpret_cast<intptr_t>(h);
  return Done();
}

void HostCloseDirectory(intptr_t handle) { CloseHandle(H(handle)); }

// The counterpart of ParentOf: a\b gives b and C:b gives b, while a path that ends in a separator
// gives an empty name.
std::string LastNameOf(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  if (slash != std::string::npos) return path.substr(slash + 1);
  return path.size() >= 2 && path[1] == ':' ? path.substr(2) : path;
}

PathFacts HostToolFiles::Facts(const DirectoryHandle& dir, const std::string& name) {
  const std::string path = PathIn(dir, name);
  PathFacts facts = FactsOf(path);
  // Wider than `exists`: the name counts as taken when PathExists finds something there even
  // though the facts say nothing exists.
  facts.named = facts.exists || PathExists(path);
  return facts;
}

Status HostToolFiles::List(const DirectoryHandle& dir, std::vector<std::string>& names) {
  return ListNames(dir.path.empty() ? std::string(".") : dir.path, names);
}

bool MayWrite(const DirectoryHandle& dir, const std::string& name) {
  const std::string path = PathIn(dir, name);
  // With no file there yet, the right that matters is the one to add a file to the folder.
  if (!PathExists(path)) return DirectoryWritable(dir.path.empty() ? std::string(".") : dir.path);
  // Tried by really opening for writing, which takes the access list into account where the
  // attributes would not. Nothing is written, and a link is opened itself, so its target has no
  // say.
  HANDLE h = CreateFileW(W(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  // A sharing violation says only that another program has the file open now, not that this user
  // lacks the right, so it counts as yes.
  if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
  CloseHandle(h);
  return true;
}

// Works on statuses that carry the Windows code, as those of LastFailure and Failed do.
bool IsDenied(const Status& status) { return status.hostError == ERROR_ACCESS_DENIED; }

std::string HowToShare(const DirectoryHandle& dir) {
  return "to share a drive with a board that runs as its own user, give that user the right to change the folder "
         "and its files (`icacls " +
         dir.path + " /grant USER:(OI)(CI)M`)";
}

// Who may write is in the folder's access list, which is not read here.
OtherWriters OtherWritersOf(const std::string&) { return {}; }

// Gives bare names without the folder, and neither "." nor "..", in whatever order the folder
// yields them; a caller that needs an order has to sort.
Status ListNames(const std::string& dir, std::vector<std::string>& names) {
  std::error_code ec;
  names.clear();
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(W(dir)), ec)) {
    std::u8string u8 = entry.path().filename().u8string();
    names.emplace_back(reinterpret_cast<const char*>(u8.data()), u8.size());
  }
  return ec ? Failure(dir + ": " + ec.message(), ec.value()) : Done();
}

// A file of an edit's own (a temporary, a second name kept, the journal) is
// removed with the read-only attribute too, which a copy of the drive or an
// older edit may have given it: otherwise nothing could remove it. A file
// with another name left is never touched, since the attribute is the file's.
Status HostToolFiles::Remove(const DirectoryHandle& dir, const std::string& name) {
  const std::string path = PathIn(dir, name);
  std::wstring wide = W(path);
  // A file already gone counts as removed, so a removal that was cut off can simply be repeated.
  if (DeleteFileW(wide.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND) return Done();
  DWORD code = GetLastError();
  DWORD attributes = GetFileAttributesW(wide.c_str());
  // All four have to hold: the refusal is an access one, the attributes are known, the read-only
  // one is set, and this is the file's only name. Only then is the attribute cleared, as the last
  // step of the condition, so that nothing changes where an earlier test fails.
  if (code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_READONLY) != 0 && FactsOf(path).links == 1 &&
      SetFileAttributesW(wide.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))) {
    if (DeleteFileW(wide.c_str())) return Done();
    // The second failure is the one to report now. The attribute is put back, so a failed removal
    // leaves the file as it was; the code is read first because that call may replace it.
    code = GetLastError();
    SetFileAttributesW(wide.c_str(), attributes);
  }
  return Failed(path + ": cannot remove it: ", path, code);
}

Status HostToolFiles::Rename(const DirectoryHandle& dir, const std::string& fromName, const std::string& toName) {
  const std::string from = PathIn(dir, fromName), to = PathIn(dir, toName);
  // Replaces a file already at `to`. The write-through flag makes the call wait until the move is
  // on the disk, which is what lets SyncDirectory have nothing to do.
  if (MoveFileExW(W(from).c_str(), W(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return Done();
  return FailedOn(to + ": cannot replace it: ", to);
}

Status HostToolFiles::Link(const DirectoryHandle& dir, const std::string& existingName, const std::string& name) {
  const std::string existing = PathIn(dir, existingName);
  // Windows takes the new name first and the existing file second, and refuses if the new name is
  // already taken.
  if (CreateHardLinkW(W(PathIn(dir, name)).c_str(), W(existing).c_str(), nullptr)) return Done();
  return LastFailure(existing + ": cannot keep a second name for it: ");
}

// Every rename here is written through to the disk as it is made.
Status HostToolFiles::SyncDirectory(const DirectoryHandle&) { return Done(); }

Status HostToolFiles::OpenLockFile(const DirectoryHandle& dir, const std::string& name, bool create, intptr_t& handle) {
  const std::string path = PathIn(dir, name);
  Status status;
  // OPEN_ALWAYS keeps a lock file that is already there, contents included. NoLink stops a link
  // from sending the lock to some other file.
  HANDLE h = OpenPlain(path, GENERIC_READ | GENERIC_WRITE, create ? OPEN_ALWAYS : OPEN_EXISTING, Names::NoLink,
                       "cannot open the lock file: ", status);
  // A missing lock file gets a status of its own, so a caller that did not ask to create it can
  // tell "no lock file" from "cannot open it". This relies on OpenPlain putting back the open's
  // last error.
  if (h == INVALID_HANDLE_VALUE && !create && GetLastError() == ERROR_FILE_NOT_FOUND)
    return Failure(StatusCode::Missing, status.message, status.hostError);
  if (h == INVALID_HANDLE_VALUE) return status;
  handle = reinterpret_cast<intptr_t>(h);
  return Done();
}

// Locks the single byte at offset 0, which Windows allows even in an empty file. Shared locks
// stand beside each other; an exclusive one stands alone. The call never waits: a lock held
// elsewhere gives Busy at once.
Status HostToolFiles::TryLock(intptr_t handle, bool exclusive) {
  OVERLAPPED at = {};
  DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  if (LockFileEx(H(handle), flags, 0, 1, 0, &at)) return Done();
  if (GetLastError() == ERROR_LOCK_VIOLATION || GetLastError() == ERROR_IO_PENDING)
    return Failure(StatusCode::Busy, "", static_cast<int>(GetLastError()));
  return LastFailure("");
}

// A file open here cannot be removed or renamed: the name stays the file's.
bool HostLockStillNamed(intptr_t, const DirectoryHandle&, const std::string&) { return true; }

Status ChangeDirectory(const std::string& dir) {
  return SetCurrentDirectoryW(W(dir).c_str()) ? Done() : LastFailure(dir + ": cannot go into it: ");
}

void RemoveMadeDirectories(const std::vector<std::string>& made) {
  // Innermost first, the reverse of the order they were made in, since Windows removes only empty
  // folders. A folder that has gained a file meanwhile stays, and the failure is passed over.
  for (auto it = made.rbegin(); it != made.rend(); ++it) RemoveDirectoryW(W(*it).c_str());
}

// Each folder from the outermost, as the path gives it: "C:NEW" is NEW in the
// current folder of drive C, and a \\?\ path is taken as it is.
Status MakeDirectories(const std::string& dir, std::vector<std::string>& made) {
  bool verbatim = dir.compare(0, 4, "\\\\?\\") == 0;
  auto separator = [verbatim](char c) { return c == '\\' || (!verbatim && c == '/'); };
  // Past the root: a drive, or a share (\\server\share), which is there or
  // not and never made.
  size_t at = verbatim ? 4 : 0;
  bool share = verbatim ? dir.compare(4, 4, "UNC\\") == 0 : dir.size() >= 2 && separator(dir[0]) && separator(dir[1]);
  if (share) {
    // Steps over the server and the share. In \\srv\data\new, `at` starts at 2, runs to the
    // separator at 5, steps to 6 and stops at 10, so that \\srv\data\new is the first folder
    // tried.
    at += verbatim ? 4 : 2;
    for (int part = 0; part < 2; ++part) {
      while (at < dir.size() && !separator(dir[at])) ++at;
      if (part == 0 && at < dir.size()) ++at;
    }
  } else if (dir.size() >= at + 2 && dir[at + 1] == ':') {
    at += 2;
  }
  // Kept apart from `made`, which is added to only when the whole path is there; after a failure
  // the caller's list is unchanged.
  std::vector<std::string> mine;
  // Callers pass the error code in, so it is already safe when the removals below change the last
  // error.
  auto fail = [&](const std::string& message, DWORD code = 0) {
    RemoveMadeDirectories(mine);
    return Failure(message, static_cast<int>(code));
  };
  while (at < dir.size()) {
    while (at < dir.size() && separator(dir[at])) ++at;
    size_t end = at;
    while (end < dir.size() && !separator(dir[end])) ++end;
    if (end == at) break;
    // `folder` is the path from its start up to this part, which the Windows calls need, while
    // `name` is this part alone: a\b gives a, then a\b.
    std::string folder = dir.substr(0, end), name = dir.substr(at, end - at);
    at = end;
    // These name folders that are already there. They stay in the later prefixes, so a\..\b still
    // leads where it says.
    if (name == "." || name == "..") continue;
    // Asked before the attributes, so that a device name gets its own explanation instead of being
    // taken for a file in the way.
    std::string device = DeviceNamed(folder);
    if (!device.empty())
      return fail(folder + ": cannot create the directory: " + DeviceNameText(device) + "; choose another name");
    DWORD attributes = GetFileAttributesW(W(folder).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return fail(folder + ": cannot create the directory: a file has that name");
      // A folder found already there is not put in `mine`, so a later failure leaves it alone.
      continue;
    }
    if (!CreateDirectoryW(W(folder).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      DWORD code = GetLastError();
      return fail(folder + ": cannot create the directory: " + Explained(folder, code), code);
    }
    mine.push_back(folder);
  }
  // Appended outermost first, the order RemoveMadeDirectories counts on; entries from earlier
  // calls stay.
  made.insert(made.end(), mine.begin(), mine.end());
  return Done();
}

// The attributes a new file takes from the one it replaces: hidden, system and
// the archive bit stay as the sysop set them.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// A missing file and a folder give no refusal here: the first has nothing to protect, and on the
// second the attribute means something else.
Status HostReplaceRefusal(const std::string& path) {
  DWORD old = GetFileAttributesW(W(path).c_str());
  if (old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_DIRECTORY) == 0 && (old & FILE_ATTRIBUTE_READONLY) != 0)
    return Failure(path + " has the read-only attribute, so it is not replaced; `attrib -r " + path + "` takes it off");
  return Done();
}

// The read-only attribute keeps the file from every change, a replace too, as
// quovalen keeps to it (ReplaceRefusal, asked before); the temporary takes
// the attributes kept of the file it replaces.
Status HostToolFiles::CreateTemporary(const DirectoryHandle& dir, const std::string& name, intptr_t& handle,
                                      std::string& temp) {
  const std::string path = PathIn(dir, name);
  DWORD old = GetFileAttributesW(W(path).c_str());
  // Only the bits in kKeptAttributes are carried over; with no old file there are none.
  DWORD kept = old == INVALID_FILE_ATTRIBUTES ? 0 : old & kKeptAttributes;
  HANDLE h = INVALID_HANDLE_VALUE;
  // Another try is worth making only when the name was taken. Any other error, such as a missing
  // right, would come back each time, so it ends the loop.
  for (unsigned attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
    char suffix[16];
    unsigned n = (GetTickCount() * 2654435761u) ^ (GetCurrentProcessId() << 8) ^ attempt;
    // Writes n as six base-36 digits, lowest first: 37 gives 110000. The division after each digit
    // brings up the next, and the `attempt` mixed into n varies the name from try to try.
    for (int i = 0; i < 6; ++i, n /= 36) suffix[i] = "0123456789abcdefghijklmnopqrstuvwxyz"[n % 36];
    suffix[6] = '\0';
    temp = name + "." + suffix;
    // CREATE_NEW makes sure the file is this run's own, and sharing nothing keeps other programs
    // out until the handle is closed. `temp` holds the name without its folder, as
    // ReplaceByTemporary and DiscardTemporary expect it.
    h = CreateFileW(W(PathIn(dir, temp)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                    kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (h == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    return Failure(
        path + ": cannot create a temporary file beside it: " +
            (code == ERROR_ACCESS_DENIED ? "access denied: this user may not make files in " + ParentOf(path) +
                                               " (its permissions); `icacls " + ParentOf(path) + "` shows who may"
                                         : Explained(path, code)),
        static_cast<int>(code));
  }
  handle = reinterpret_cast<intptr_t>(h);
  return Done();
}

// The replace itself keeps the attributes and the security.
Status HostToolFiles::KeepReplaced(intptr_t, const DirectoryHandle&, const std::string&) { return Done(); }

void HostToolFiles::DiscardTemporary(const DirectoryHandle& dir, const std::string& temp) {
  // The handle from CreateTemporary has to be closed first, since that file was opened without
  // sharing its deletion. A failure is passed over.
  DeleteFileW(W(PathIn(dir, temp)).c_str());
}

// The path made whole: ReplaceFileW refuses a bare name ("directory name invalid").
std::wstring FullPath(const std::string& path) {
  // Two calls as in DeviceNamed, the first for the length. A path Windows cannot resolve is
  // returned as given, and the call that uses it then reports the error.
  std::wstring given = W(path);
  DWORD n = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
  if (n == 0) return given;
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(given.c_str(), n, full.data(), nullptr);
  full.resize(n);
  return full;
}

Status HostToolFiles::ReplaceByTemporary(const DirectoryHandle& dir, const std::string& tempName,
                                         const std::string& name) {
  const std::string path = PathIn(dir, name), tempPath = PathIn(dir, tempName);
  // A link in the file's place is replaced itself, never what it points to.
  DWORD named = GetFileAttributesW(W(path).c_str());
  // Tested on the name itself, before ReplaceFileW can come into play; the move puts the temporary
  // in the link's place and leaves the target untouched.
  if (named != INVALID_FILE_ATTRIBUTES && (named & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    return MoveFileExW(W(tempPath).c_str(), W(path).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? Done()
               : FailedOn(path + ": cannot replace it: ", path);
  std::wstring target = FullPath(path), temp = FullPath(tempPath);
  // ReplaceFileW keeps the replaced file's attributes and security; a new file
  // is moved into place with the move written through to the disk.
  DWORD attributes = GetFileAttributesW(target.c_str());
  // ReplaceFileW needs a file to replace, so a new name takes the move instead. That move has no
  // replace flag: a file that appears in between makes it fail and is not overwritten. With
  // REPLACEFILE_IGNORE_MERGE_ERRORS, trouble in carrying over attributes or access lists does not
  // stop the replace.
  bool done = attributes != INVALID_FILE_ATTRIBUTES ? ReplaceFileW(target.c_str(), temp.c_str(), nullptr,
                                                                   REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                                                    : MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
  // The attributes once more, for a replace call that keeps only the security
  // (wine's keeps neither hidden nor system).
  if (done && attributes != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(target.c_str(), attributes);
  // After a failed replace no other Windows call has run, so FailedOn still reads the replace's
  // own error.
  return done ? Done() : FailedOn(path + ": cannot replace it: ", path);
}

// A temporary beside a device would be the device again ("NUL.x1y2z3" is NUL).
WriteTarget HostWriteTarget(const std::string& path, Status& refusal) {
  // `refusal` is set only when the answer is Refused; the other two leave it alone.
  std::string device = DeviceNamed(path);
  if (device.empty()) return WriteTarget::File;
  if (device == "NUL") return WriteTarget::NullDevice;  // the null device takes everything and keeps nothing
  refusal = Failure(path + ": " + DeviceNameText(device) + "; write to a file");
  return WriteTarget::Refused;
}

namespace {

// Each write names its own offset, so the handle's position does not matter. If 10 bytes go to
// offset 100 and the first write takes 4, the next sends the other 6 to 104. A write that takes
// nothing ends the loop as a failure, and empty input succeeds without a call.
Status WriteAllAt(HANDLE h, const std::string& bytes, uint64_t offset) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD n = 0;
    if (!WriteFile(h, p, static_cast<DWORD>(left), &n, &at) || n == 0) return LastFailure("");
    p += n;
    offset += n;
    left -= n;
  }
  return Done();
}

}  // namespace

Status HostToolFiles::AppendDurably(const DirectoryHandle& dir, const std::string& name, const std::string& start,
                                    const std::string& bytes, uint64_t& offset) {
  const std::string path = PathIn(dir, name);
  Status status;
  HANDLE h = OpenPlain(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, Names::OwnOnly,
                       "cannot open it to add a line: ", status);
  if (h == INVALID_HANDLE_VALUE) return status;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(h, &size)) status = LastFailure("");
  // `start` goes only into an empty file, so it is written once, ahead of the first line.
  std::string text = size.QuadPart == 0 ? start + bytes : bytes;
  // Stands for an empty file, which has no last byte to read: no line break is then put in front.
  char last = '\n';
  if (status.ok() && size.QuadPart > 0) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(size.QuadPart - 1);
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(size.QuadPart - 1) >> 32);
    DWORD n = 0;
    if (!ReadFile(h, &last, 1, &n, &at) || n != 1) status = LastFailure("");
  }
  // A last line left without its end would otherwise run into the new one.
  if (last != '\n' && last != '\r') text = "\r\n" + text;
  if (status.ok()) {
    // Reports where `bytes` itself begins, past whatever was put before it. With 100 bytes in the
    // file, no closing line end and 20 bytes to add, the text is 22 long and the offset 102.
    offset = static_cast<uint64_t>(size.QuadPart) + (text.size() - bytes.size());
    status = WriteAllAt(h, text, static_cast<uint64_t>(size.QuadPart));
  }
  // Success is reported only once the line is on the disk, since a caller may count on it after a
  // crash.
  if (status.ok() && !FlushFileBuffers(h)) status = LastFailure("");
  CloseHandle(h);
  return status.ok() ? Done() : Failure(path + ": cannot add a line: " + status.message, status.hostError);
}

namespace {

// Keeps the rest of the file: nothing is cut off, and bytes that reach past the end make it
// longer. The file has to exist already.
Status Overwrite(const std::string& path, uint64_t offset, const std::string& bytes, bool flush) {
  Status status;
  HANDLE h = OpenPlain(path, GENERIC_WRITE, OPEN_EXISTING, Names::OwnOnly, "cannot open it: ", status);
  if (h == INVALID_HANDLE_VALUE) return status;
  status = WriteAllAt(h, bytes, offset);
  if (status.ok() && flush && !FlushFileBuffers(h)) status = LastFailure("");
  CloseHandle(h);
  return status.ok() ? Done() : Failure(path + ": cannot write: " + status.message, status.hostError);
}

}  // namespace

Status HostToolFiles::OverwriteDurably(const DirectoryHandle& dir, const std::string& name, uint64_t offset,
                                       const std::string& bytes) {
  return Overwrite(PathIn(dir, name), offset, bytes, true);
}

Status HostToolFiles::OverwriteInPlace(const DirectoryHandle& dir, const std::string& name, uint64_t offset,
                                       const std::string& bytes) {
  // Without the flush the bytes may still sit in the system's cache on return; OverwriteDurably is
  // the one to use where they must outlast a power failure.
  return Overwrite(PathIn(dir, name), offset, bytes, false);
}

Status HostToolFiles::TruncateDurably(const DirectoryHandle& dir, const std::string& name, uint64_t size) {
  const std::string path = PathIn(dir, name);
  Status status;
  HANDLE h = OpenPlain(path, GENERIC_WRITE, OPEN_EXISTING, Names::OwnOnly, "cannot open it: ", status);
  if (h == INVALID_HANDLE_VALUE) return status;
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(size);
  // The order matters: SetEndOfFile cuts at the current position, so the position is set first,
  // and the flush then puts the new length on the disk. The chain stops at the first failure,
  // whose error is read next. A size beyond the end would lengthen the file.
  bool done = SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h) && FlushFileBuffers(h);
  if (!done) status = LastFailure("");
  CloseHandle(h);
  return status.ok() ? Done() : Failure(path + ": cannot cut it short: " + status.message, status.hostError);
}

void KeepFileSizeLimitFromEndingTheTool() {}

std::string UnreachableShare(const std::string& path) {
  auto separator = [](char c) { return c == '\\' || c == '/'; };
  // \\server\share\..., but not \\?\ or \\.\, which name no server.
  if (path.size() < 3 || !separator(path[0]) || !separator(path[1]) || path[2] == '?' || path[2] == '.') return "";
  // In \\srv\data\x the separators are found at 5 and 10, so the root is \\srv\data. With fewer
  // parts the search gives npos and the whole path is taken as the root.
  size_t server = path.find_first_of("\\/", 2);
  size_t share = server == std::string::npos ? server : path.find_first_of("\\/", server + 1);
  std::string root = path.substr(0, share);
  // Empty means nothing to report: the path names no share, or its root answers as a folder.
  // Otherwise the root is returned, for the caller's message.
  return FactsOf(root).directory ? "" : root;
}
