// What edits left behind on a drive's disk, for `check` to name: a journal, a
// drive file with a second name, temporaries, journals set aside, and the
// ledger's pending entries and lines that are no entry.
#pragma once

#include <string>
#include <vector>

#include "drive/drive_files.h"

// Something on disk that edits left behind, for `check`.
struct Leftover {
  bool stopsTheRun = false;  // the journal: quovalen stops rather than read a mixed pair
  std::string text;
};
// What is wrong on disk with the drive's files as edits leave them, for
// `check`: a journal (to finish, to set aside, or refused, in the repair's
// words), a drive file with a second name, temporaries and journals set aside
// left behind, a ledger entry left pending, ledger lines that are no entry, a
// ledger that edits refuse.
std::vector<Leftover> LeftoversOf(const DriveFiles& files);
