// The drop file a board writes for a door: DOOR32.SYS, or DOOR.SYS in its
// 52-line form or the older 31-line one (told apart by their first line and
// their length). Text only: the file is read by the caller.
#pragma once

#include <string>

enum class CommType { Local, Serial, Telnet };

struct DropInfo {
  std::string form;  // how the file was read, for messages: "DOOR32.SYS", "DOOR.SYS (52 lines)", ...
  CommType comm = CommType::Local;
  long handle = -1;  // DOOR32.SYS: the socket (or port) handle
  std::string alias, realName;  // code-page-437 bytes, as the board wrote them
  long userRecord = 0;
  long node = 0;
  long secondsLeft = 0;
  bool ansi = false;
  int pageLength = 24;
};

// The longest line a drop file may have: a drop file is small, whatever a
// board writes into it.
constexpr size_t kLongestDropLine = 255;

// Reads `bytes` into `info`; empty, or a message that names the line, what it
// should hold and what it holds.
std::string ParseDropFile(const std::string& bytes, DropInfo& info);
