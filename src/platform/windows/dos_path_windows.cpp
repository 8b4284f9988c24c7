// The Windows host: a DOS path means what it says. The drive letter is kept,
// case-blindness and the device names are Windows' own.
#include "platform/dos_path.h"

#include "platform/dos_path_layout.h"

int MapDosPath(const Text& dosPath, HostPath& out) { return MapDosPathIn(nullptr, dosPath, out); }

int MapDosPathIn(const char* hostDir, const Text& dosPath, HostPath& out) {
  const DosPathStyle style = {'\\', true, nullptr};
  int fileStart = 0;
  return LayOutDosPath(hostDir, dosPath, style, out, fileStart);
}
