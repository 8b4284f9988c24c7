// Facts of the POSIX host that its own files share.
#pragma once

#include <sys/stat.h>

// The host's null device, which DOS's NUL stands for.
inline constexpr char kNullDevicePath[] = "/dev/null";

// A file without a write bit for anyone is DOS's read-only file.
inline bool HasNoWriteBit(const struct stat& st) { return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

// Whether `st` is the null device (by its device number, whatever the name).
bool IsNullDevice(const struct stat& st);
