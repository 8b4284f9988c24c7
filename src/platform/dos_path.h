// Maps a DOS path (drive, backslashes, names padded with blanks, code page 437)
// onto a path of this host.
#pragma once

#include "text/text.h"

// A mapped host path, NUL-terminated. Each DOS byte takes at most three bytes
// of UTF-8, so 255 of them always fit.
struct HostPath {
  char path[1024];
  int len;
};

// The host's null device, which DOS's NUL stands for.
inline constexpr char kNullDevicePath[] = "/dev/null";

// Maps `dosPath`:
// - a leading drive letter and colon is dropped; the rest is absolute when it
//   starts with a separator, else relative to the current directory;
// - '\' and '/' both separate; each component loses its trailing blanks and
//   empty components are dropped;
// - 0x7F to 0xFF become their UTF-8 form;
// - a component that has no exact match in its directory but matches entries
//   there ignoring ASCII case takes the first of those in byte order;
// - a file name that is a DOS device (NUL, CON, AUX, PRN, COM1 to COM4, LPT1 to
//   LPT3, any case, any extension) in an existing directory: NUL becomes the
//   null device, the others error 152 (drive not ready).
// Returns 0, or a DOS error: 3 (path not found) when the file name is empty,
// a component holds a byte below 0x20, or a device's directory is missing;
// 152 for a device other than NUL; the error of a listing when a directory
// that the case-blind lookup must read cannot be read (5, 4, 161, 162).
int MapDosPath(const Text& dosPath, HostPath& out);

// The same, with a relative `dosPath` taken relative to the host directory
// `hostDir` (used as it is, not looked up) instead of the current one.
int MapDosPathIn(const char* hostDir, const Text& dosPath, HostPath& out);
