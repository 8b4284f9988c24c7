// Facts of the POSIX host that its own files share.
#pragma once

#include <sys/stat.h>

#include "platform/dos_error.h"

// The host's null device, which DOS's NUL stands for.
inline constexpr char kNullDevicePath[] = "/dev/null";

// A file without a write bit for anyone is DOS's read-only file.
inline bool HasNoWriteBit(const struct stat& st) { return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

// Whether `st` is the null device (by its device number, whatever the name).
bool IsNullDevice(const struct stat& st);

// Whether an existing file may become a bulletin: 0, or why not (a FIFO would
// block, a device is no file, a file without a write bit is read-only). The
// run's create and check's probe of it refuse by this one rule.
inline int BulletinRefusal(const struct stat& st) {
  if (IsNullDevice(st)) return 0;
  if (!S_ISREG(st.st_mode) || HasNoWriteBit(st)) return kDosAccessDenied;
  return 0;
}
