// The Windows host's probes: the bulletin's open with OPEN_EXISTING in place
// of OPEN_ALWAYS, and for a missing bulletin its folder opened for the right
// to add a file, which Windows checks against the folder's access list and
// which makes nothing.
#include <windows.h>

#include "platform/host_primitives.h"
#include "platform/host_probe.h"
#include "platform/windows/system_text.h"
#include "platform/windows/wide.h"
#include "platform/windows/windows_host.h"

namespace {

RunOpenProbe Failed(DWORD err) {
  RunOpenProbe probe;
  probe.dosError = DosErrorFor(static_cast<int>(err), FileOp::Create);
  probe.heldOpen = err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION;
  probe.hostError = static_cast<int>(err);
  return probe;
}

// The folder a file of `path` is made in.
std::wstring FolderOf(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return path.size() >= 2 && path[1] == L':' ? path.substr(0, 2) : L".";
  return path.substr(0, slash == 0 || (slash == 2 && path[1] == L':') ? slash + 1 : slash);
}

}  // namespace

RunOpenProbe ProbeOpenForWriting(const HostPath& host, WriteRefusal refusal) {
  RunOpenProbe probe;
  std::wstring path = Widen(host.path, host.len);
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD err = GetLastError();
    if (err != ERROR_FILE_NOT_FOUND) return Failed(err);
    HANDLE folder =
        CreateFileW(FolderOf(path).c_str(), FILE_ADD_FILE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) return Failed(GetLastError());
    CloseHandle(folder);
    return probe;
  }
  // As HostOpenForWriting, the rule asked before the open and after it.
  if ((probe.dosError = refusal(ExistingFileOf(attributes))) != 0) return probe;
  HANDLE h =
      CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Failed(GetLastError());
  probe.dosError = refusal(ExistingFileOf(h));
  CloseHandle(h);
  return probe;
}

FileOwnership OwnershipOf(const std::string&) { return {}; }

std::string HostErrorText(int hostError) { return SystemText(static_cast<DWORD>(hostError)); }
