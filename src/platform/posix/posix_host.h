// Facts of the POSIX host that its own files share.
#pragma once

#include <sys/stat.h>

#include "platform/host_file.h"

// The host's null device, which DOS's NUL stands for.
inline constexpr char kNullDevicePath[] = "/dev/null";

// A file without a write bit for anyone is DOS's read-only file.
inline bool HasNoWriteBit(const struct stat& st) { return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

// Whether `st` is the null device (by its device number, whatever the name).
bool IsNullDevice(const struct stat& st);

// What an existing file is, from its status, for a rule over which files may
// be opened for writing: the null device by its device number, whatever the
// name; DOS's read-only mark as no write bit for anyone.
inline ExistingFile ExistingFileOf(const struct stat& st) {
  ExistingFile file;
  file.kind = IsNullDevice(st) ? FileKind::NullDevice : S_ISREG(st.st_mode) ? FileKind::Disk : FileKind::Other;
  file.readOnlyMark = HasNoWriteBit(st);
  return file;
}
