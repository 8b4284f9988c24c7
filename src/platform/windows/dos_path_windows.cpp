// The Windows host: a DOS path means what it says. The drive letter is kept,
// case-blindness and the device names are Windows' own.
#include "platform/dos_path.h"

#include <cstring>

#include "platform/dos_path_layout.h"

int MapDosPathIn(const char* hostDir, const Text& dosPath, HostPath& out) {
  const DosPathStyle style = {'\\', true, nullptr};
  int fileStart = 0;
  return LayOutDosPath(hostDir, dosPath, style, out, fileStart);
}

bool IsNullDevicePath(const HostPath& path) {
  // Windows' own NUL, in any directory, any case, any extension.
  const char* name = std::strrchr(path.path, '\\');
  name = name == nullptr ? path.path : name + 1;
  return (name[0] | 0x20) == 'n' && (name[1] | 0x20) == 'u' && (name[2] | 0x20) == 'l' &&
         (name[3] == '\0' || name[3] == '.');
}
