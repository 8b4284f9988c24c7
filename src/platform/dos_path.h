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

// Maps `dosPath` onto this host, relative to the current directory. Every host:
// - '\' and '/' both separate; each component loses its trailing blanks and
//   empty components are dropped;
// - 0x7F to 0xFF become their UTF-8 form;
// - DOS names are case-blind, and the DOS devices (NUL, CON, AUX, PRN, COM1 to
//   COM4, LPT1 to LPT3) are devices; NUL is the null device.
// How the drive letter, the case and the devices are met is the host's own
// (see its dos_path file). Returns 0, or a DOS error: 3 (path not found) when
// the file name is empty, a component holds a byte below 0x20, or a device's
// directory is missing; 152 for a device that is not attached; the error of a
// directory listing the lookup needed and could not make (5, 4, 161, 162).
int MapDosPath(const Text& dosPath, HostPath& out);

// The same, with a relative `dosPath` taken relative to the host directory
// `hostDir` (used as it is, not looked up) instead of the current one.
int MapDosPathIn(const char* hostDir, const Text& dosPath, HostPath& out);

// Whether a mapped path is the null device: the bulletin is done without.
bool IsNullDevicePath(const HostPath& path);

// Whether two DOS paths name one file by DOS's rules alone, without a look at
// the disk: laid out alike (separators, trailing blanks, empty components, the
// drive letter kept) and equal but for ASCII case. NUL is no file, so two
// bulletins named NUL never meet.
bool SameDosFile(const Text& a, const Text& b);
