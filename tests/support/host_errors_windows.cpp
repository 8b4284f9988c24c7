// The Windows error codes of the injected faults. Windows has fewer codes
// than errno has values: where two faults meet one code, the one Windows
// gives is taken, and where an operation decides, the one it gives there.
#include <windows.h>

#include "support/host_errors.h"

long HostErrorFor(HostFault fault, FaultOp op) {
  switch (fault) {
    case HostFault::NotFound:
      return ERROR_FILE_NOT_FOUND;
    case HostFault::NotADirectory:
      return ERROR_PATH_NOT_FOUND;
    case HostFault::AccessDenied:
      // An input that another node of the board holds without sharing.
      return op == FaultOp::OpenInput ? ERROR_SHARING_VIOLATION : ERROR_ACCESS_DENIED;
    case HostFault::IsADirectory:
      // A read of a region another process has locked is refused the same way.
      return op == FaultOp::Read ? ERROR_LOCK_VIOLATION : ERROR_ACCESS_DENIED;
    case HostFault::TooManyOpenFiles:
    case HostFault::FileTableFull:
      return ERROR_TOO_MANY_OPEN_FILES;
    case HostFault::NoDevice:
      return ERROR_NOT_READY;
    case HostFault::IoError:
      if (op == FaultOp::Read) return ERROR_READ_FAULT;
      if (op == FaultOp::EndOfFile) return ERROR_CRC;
      if (op == FaultOp::OpenInput) return ERROR_GEN_FAILURE;
      return ERROR_WRITE_FAULT;
    case HostFault::Overflow:
      return ERROR_ARITHMETIC_OVERFLOW;
    case HostFault::ReadOnlyFileSystem:
      return ERROR_WRITE_PROTECT;
    case HostFault::NoSpace:
    // No file-size limit of a process's own: a file past what the volume
    // takes is a full disk.
    case HostFault::FileTooLarge:
      return ERROR_DISK_FULL;
    case HostFault::QuotaExceeded:
      return ERROR_HANDLE_DISK_FULL;
  }
  return 0;
}

std::string HostErrorName(long error) { return "Windows error " + std::to_string(error); }

std::string HostErrorText(HostFault fault, FaultOp op) {
  char* text = nullptr;
  DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, static_cast<DWORD>(HostErrorFor(fault, op)), 0, reinterpret_cast<char*>(&text), 0,
                           nullptr);
  std::string message = n > 0 ? std::string(text, n) : "";
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
    message.pop_back();
  return message;
}
