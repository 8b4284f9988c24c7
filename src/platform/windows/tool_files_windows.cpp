// The Windows host's files for the tools: wide calls throughout, and the
// host's own replace call, which keeps the replaced file's attributes and
// security.
#include "platform/tool_files.h"

#include <windows.h>

#include <filesystem>

#include "platform/windows/wide.h"

namespace {

std::wstring W(const std::string& path) { return Widen(path.data(), static_cast<int>(path.size())); }

std::string LastErrorText() {
  DWORD code = GetLastError();
  char* text = nullptr;
  DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = n > 0 ? std::string(text, n) : "Windows error " + std::to_string(code);
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
    message.pop_back();
  return message;
}

bool NamesNul(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  name = name.substr(0, name.find('.'));
  return name.size() == 3 && (name[0] | 0x20) == 'n' && (name[1] | 0x20) == 'u' && (name[2] | 0x20) == 'l';
}

}  // namespace

PathFacts FactsOf(const std::string& path) {
  PathFacts facts;
  if (NamesNul(path)) {
    facts.exists = facts.nullDevice = true;
    return facts;
  }
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(W(path).c_str(), GetFileExInfoStandard, &data)) return facts;
  facts.exists = true;
  facts.directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  facts.regular = !facts.directory && (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
  facts.readOnlyMark = !facts.directory && (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  facts.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  HANDLE h = CreateFileW(W(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(h, &info)) {
      facts.volume = info.dwVolumeSerialNumber;
      facts.file = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    }
    CloseHandle(h);
  }
  return facts;
}

bool PathExists(const std::string& path) { return GetFileAttributesW(W(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

bool SameFile(const PathFacts& a, const PathFacts& b) {
  return a.exists && b.exists && !a.nullDevice && (a.volume != 0 || a.file != 0) && a.volume == b.volume &&
         a.file == b.file;
}

bool DirectoryWritable(const std::string& dir) {
  // A folder's read-only attribute refuses nothing: try what the run will do.
  std::wstring probe = W(dir) + L"\\qvl" + std::to_wstring(GetCurrentProcessId()) + L".tmp";
  HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

std::string ParentOf(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  if (slash == std::string::npos) return ".";
  return path.substr(0, slash == 0 || (slash == 2 && path[1] == ':') ? slash + 1 : slash);
}

std::string ReadWholeFile(const std::string& path, std::string& bytes) {
  HANDLE h = CreateFileW(W(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return path + ": " + LastErrorText();
  bytes.clear();
  char buffer[65536];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(h, buffer, sizeof buffer, &n, nullptr)) {
      std::string error = path + ": " + LastErrorText();
      CloseHandle(h);
      return error;
    }
    if (n == 0) break;
    bytes.append(buffer, n);
  }
  CloseHandle(h);
  return "";
}

std::string MakeDirectories(const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(W(dir)), ec);
  return ec ? dir + ": cannot create the directory: " + ec.message() : "";
}

std::string PrepareFile(const std::string& path, const std::string& bytes, PendingFile& pending) {
  HANDLE h = INVALID_HANDLE_VALUE;
  std::string temp;
  for (unsigned attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
    char suffix[16];
    unsigned n = (GetTickCount() * 2654435761u) ^ (GetCurrentProcessId() << 8) ^ attempt;
    for (int i = 0; i < 6; ++i, n /= 36) suffix[i] = "0123456789abcdefghijklmnopqrstuvwxyz"[n % 36];
    suffix[6] = '\0';
    temp = path + "." + suffix;
    h = CreateFileW(W(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (h == INVALID_HANDLE_VALUE) return path + ": cannot create a temporary file beside it: " + LastErrorText();
  auto fail = [&](const char* what) {
    std::string message = path + ": " + what + ": " + LastErrorText();
    CloseHandle(h);
    DeleteFileW(W(temp).c_str());
    return message;
  };
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    DWORD n = 0;
    if (!WriteFile(h, p, static_cast<DWORD>(left), &n, nullptr) || n == 0) return fail("cannot write");
    p += n;
    left -= n;
  }
  if (!FlushFileBuffers(h)) return fail("cannot flush it to the disk");
  CloseHandle(h);
  pending = {path, temp};
  return "";
}

std::string CommitFile(const PendingFile& pending) {
  std::wstring target = W(pending.path), temp = W(pending.temp);
  // ReplaceFileW keeps the replaced file's attributes and security; a new file
  // is moved into place with the move written through to the disk.
  bool done = GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES
                  ? ReplaceFileW(target.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                                 nullptr)
                  : MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
  if (done) return "";
  std::string message = pending.path + ": cannot replace it: " + LastErrorText();
  DeleteFileW(temp.c_str());
  return message;
}

void DiscardFile(const PendingFile& pending) { DeleteFileW(W(pending.temp).c_str()); }

std::string WriteFileAtomically(const std::string& path, const std::string& bytes) {
  PendingFile pending;
  std::string error = PrepareFile(path, bytes, pending);
  return error.empty() ? CommitFile(pending) : error;
}

void KeepFileSizeLimitFromEndingTheTool() {}
