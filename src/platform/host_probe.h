// The run's own opens, asked before the run: what quovalen's open of an input
// or its create of a bulletin would come to for this process's user (its
// effective ids, the files' owners and modes, DOS's read-only mark), found
// without changing anything on the disk, for `qvltool check`.
#pragma once

#include <string>

#include "platform/dos_path.h"
#include "platform/host_file.h"
#include "text/text.h"

struct RunOpenProbe {
  int dosError = 0;       // the DOS error the run would report; 0 when its open goes through
  bool heldOpen = false;  // another program holds the file without sharing it so (Windows)
  int hostError = 0;      // errno or the Windows error code behind dosError; 0 where the run refuses by its own rule
};

// Opens the input `dosName` names in the host directory `hostDir` as the run
// opens it (reading and writing, DOS open mode 2, the run's own refusals) and
// closes it again. The run maps the same name in its current directory.
RunOpenProbe ProbeInputOpen(const char* hostDir, const Text& dosName);

// The run's create of a bulletin at `path` without its effect: an existing
// file is opened for writing as OpenForWriting opens it (refused by
// `refusal`, the run's rule, where that refuses it), neither created nor
// truncated, and closed again; for a missing one it asks whether this user
// may make a file in the directory the create would make it in (on POSIX
// with the effective ids, on Windows the folder's access list).
RunOpenProbe ProbeOpenForWriting(const HostPath& path, WriteRefusal refusal);

// Who owns a file and what its mode lets whom do, for a message that names
// the owner and the fix. Known on POSIX; Windows' access lists are not read.
struct FileOwnership {
  bool known = false;
  bool mine = false;  // its owner is this process's effective user
  bool ownerMayWrite = false;
  std::string owner;  // the owner's user name, or "uid N"
  std::string group;  // its group's name, or its number
  std::string mode;   // "0644"
  std::string me;     // this process's effective user, named the same way
};
FileOwnership OwnershipOf(const std::string& path);

// The host's words for one of its errors.
std::string HostErrorText(int hostError);
