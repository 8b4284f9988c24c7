// The errno values of the injected faults.
#include <cerrno>
#include <cstring>

#include "support/host_errors.h"

// The operation is left unnamed because the errno value here depends on the fault alone.
long HostErrorFor(HostFault fault, FaultOp) {
  switch (fault) {
    case HostFault::NotFound:
      return ENOENT;
    case HostFault::NotADirectory:
      return ENOTDIR;
    case HostFault::AccessDenied:
      return EACCES;
    case HostFault::IsADirectory:
      return EISDIR;
    case HostFault::TooManyOpenFiles:
      return EMFILE;
    case HostFault::FileTableFull:
      return ENFILE;
    case HostFault::NoDevice:
      return ENXIO;
    case HostFault::IoError:
      return EIO;
    case HostFault::Overflow:
      return EOVERFLOW;
    case HostFault::ReadOnlyFileSystem:
      return EROFS;
    case HostFault::NoSpace:
      return ENOSPC;
    case HostFault::QuotaExceeded:
      return EDQUOT;
    case HostFault::FileTooLarge:
      return EFBIG;
  }
  // Every enumerator returns above, so only a value outside the enumeration gets here.
  return 0;
}

// On Linux, EIO gives "errno 5 (Input/output error)".
std::string HostErrorName(long error) {
  return "errno " + std::to_string(error) + " (" + std::strerror(static_cast<int>(error)) + ")";
}

std::string HostErrorText(HostFault fault, FaultOp op) {
  // Goes through HostErrorFor so that the text belongs to the injected number. The returned string
  // is a copy, which a later strerror call cannot overwrite.
  return std::strerror(static_cast<int>(HostErrorFor(fault, op)));
}
