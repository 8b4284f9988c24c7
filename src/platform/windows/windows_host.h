// Facts of the Windows host that its own files share.
#pragma once

#include <windows.h>

#include "platform/host_file.h"

// What a file's attributes tell of it, for a rule over which files may be
// opened for writing: a directory, or a file whose kind only its handle
// tells. DOS's read-only mark is a file's read-only attribute (a directory's
// means nothing to DOS).
inline ExistingFile ExistingFileOf(DWORD attributes) {
  bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  ExistingFile file;
  file.kind = directory ? FileKind::Other : FileKind::Unknown;
  file.readOnlyMark = !directory && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  return file;
}

// What an open handle tells: a file on a disk, or a device. Windows has no
// cheap fact that tells NUL from CON or a port, and none of them keeps a
// file: each is taken as the null device is, as DOS took its devices. The
// read-only mark is not asked again: the name told it before the open.
inline ExistingFile ExistingFileOf(HANDLE h) {
  ExistingFile file;
  file.kind = GetFileType(h) == FILE_TYPE_DISK ? FileKind::Disk : FileKind::NullDevice;
  return file;
}
