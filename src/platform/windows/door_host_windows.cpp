/*
 * Answers questions about file access and standard error by trying them on the system, and appends
 * lines to a log. The read and write checks share one probe that opens the path and closes it
 * again, so the answer holds for that moment alone. The append opens first and then judges the
 * file through its handle, so the file checked is the file written. No state is kept between
 * calls.
 */
#include "platform/door_host.h"

#include <winsock2.h>
#include <windows.h>

#include "platform/windows/system_text.h"
#include "platform/windows/wide.h"

namespace {

bool Opens(const std::string& path, DWORD access) {
  std::wstring wide = Widen(path.data(), static_cast<int>(path.size()));
  // OPEN_EXISTING keeps the probe from creating a missing file, which gives false; sharing
  // everything lets handles that others hold for reading, writing or deleting stand.
  HANDLE file = CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

}  // namespace

bool StandardErrorReachesCaller(const Connection& connection) {
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (err == nullptr || err == INVALID_HANDLE_VALUE) return false;
  intptr_t handle = reinterpret_cast<intptr_t>(err);
  if (handle == connection.in || handle == connection.out) return true;
  DWORD mode = 0;
  if (GetConsoleMode(err, &mode)) return true;
  // A socket handed over as standard error.
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
  int type = 0, size = sizeof type;
  // The query succeeds just for a socket, so its result is the test. Winsock counts its starts, so
  // the cleanup below undoes this one and leaves a connection's own start in force.
  bool socket =
      getsockopt(reinterpret_cast<SOCKET>(err), SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &size) == 0;
  WSACleanup();
  return socket;
}

bool MayRead(const std::string& path) { return Opens(path, GENERIC_READ); }

bool MayWrite(const std::string& path) { return Opens(path, GENERIC_WRITE); }

std::string LetUserWrite(const std::string& user, const std::string& dir, const std::string& path) {
  (void)dir;
  return "let " + user + " modify " + path + " (Properties, Security) and clear the read-only attribute (`attrib -r`)";
}

Status AppendLogLine(const std::string& path, const std::string& like, const std::string& line) {
  (void)like;  // a new file inherits its folder's access list
  std::wstring wide = Widen(path.data(), static_cast<int>(path.size()));
  // Append access without general write access puts each write at the file's end, with no seek.
  // The reparse flag opens a link itself, not its target, so the link test below can see it.
  HANDLE file = CreateFileW(wide.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD failed = GetLastError();
    return Failure(path + ": " + SystemText(failed), static_cast<int>(failed));
  }
  Status status;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    status = Failure(path + " is not a regular file: the log is a plain file; move it away");
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    status = Failure(path +
                     " is a symbolic link: the log is a file of its own; put a file there or let the door "
                     "make one");
  } else if (info.nNumberOfLinks > 1) {
    // An ordinary file has one name; a count of 2 means a line added here would also show under
    // another path.
    status = Failure(path + " has " + std::to_string(info.nNumberOfLinks) +
                     " names (hard links): the log is a file of its own; move it away");
  } else {
    DWORD wrote = 0;
    // The bytes go out as given, with no line end added, and a short write counts as a failure.
    if (!WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &wrote, nullptr) || wrote != line.size())
      status = Failure(path + ": cannot add a line: " + SystemText(GetLastError()), static_cast<int>(GetLastError()));
  }
  CloseHandle(file);
  return status;
}
