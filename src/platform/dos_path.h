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

// Maps `dosPath`:
// - a leading drive letter and colon is dropped; the rest is absolute when it
//   starts with a separator, else relative to the current directory;
// - '\' and '/' both separate; each component loses its trailing blanks and
//   empty components are dropped;
// - 0x7F to 0xFF become their UTF-8 form;
// - a component that has no exact match in its directory but matches entries
//   there ignoring ASCII case takes the first of those in byte order.
// Returns 0, or the DOS error 3 (path not found) when the file name is empty
// or a component holds a byte below 0x20.
int MapDosPath(const Text& dosPath, HostPath& out);
