// The part of mapping a DOS path that every host shares: the drive letter, the
// root, the components without their trailing blanks, code page 437 as UTF-8.
// Each host's MapDosPathIn lays the path out with it in its own style.
#pragma once

#include "platform/dos_path.h"

struct DosPathStyle {
  char separator;  // between host components
  bool keepDrive;  // a drive letter stays ("C:"), or is dropped
  // Called after each directory component is appended at `start` (not the
  // file name): 0, or a DOS error that stops the mapping. May be null.
  int (*afterDirectory)(HostPath& out, int start);
  // A path that begins with two separators keeps them: Windows' UNC path
  // (\\server\share) and its \\?\ and \\.\ forms, which are not the root.
  bool keepUncRoot;
};

// Lays `dosPath` out into `out`, relative to `hostDir` (used as it is) unless
// it is absolute or has a kept drive letter; a kept drive's `hostDir` that is
// a bare drive ("C:", its current folder) is followed by the name alone; `fileStart` becomes where the file
// name starts in `out`. 0, or 3 for a control byte, an empty file name or a
// path too long, or what afterDirectory returned.
int LayOutDosPath(const char* hostDir, const Text& dosPath, const DosPathStyle& style, HostPath& out, int& fileStart);

// The DOS device a file name is, or null: its part before the first dot is
// one of NUL, CON, AUX, PRN, COM1 to COM4 or LPT1 to LPT3, in any case, in any
// directory.
const char* DosDeviceNamed(const char* name);
