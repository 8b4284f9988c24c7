// The drop file a board writes for a door: DOOR32.SYS, or DOOR.SYS in its
// 52-line form or the older 31-line one (told apart by their first line and
// their length); RBBS's DORINFOx.DEF, WWIV's CHAIN.TXT, Spitfire's
// SFDOORS.DAT and Wildcat's CALLINFO.BBS, each known by its name. Text only:
// the file is read by the caller.
//
// Read as liberally as the boards that write them need: a byte-order mark
// before the first line, COMn with or without its colon in any case, a time
// left outside a day clamped, WWIV's DOOR32.SYS seconds on the minutes line,
// one of alias and real name standing for the other. Only what cannot be a
// call is refused.
#pragma once

#include <string>

#include "platform/status.h"

enum class CommType { Local, Serial, Telnet };

struct DropInfo {
  std::string form;  // how the file was read, for messages: "DOOR32.SYS", "DOOR.SYS (52 lines)", "CHAIN.TXT", ...
  CommType comm = CommType::Local;
  long handle = -1;  // DOOR32.SYS line 2: the socket (or port) handle; -1 when it names none
  // Line 2 read as a handle: done, or why it could not be; it matters only
  // when the socket is used.
  Status handleRead;
  std::string alias, realName;  // code-page-437 bytes, as the board wrote them
  long userRecord = 0;
  long node = 0;
  long secondsLeft = 0;  // 0 to a day
  bool ansi = false;
  int pageLength = 24;
};

// The longest line a drop file may have: a drop file is small, whatever a
// board writes into it.
constexpr size_t kLongestDropLine = 255;

// The most time left a drop file gives: a day.
constexpr long kLongestCallSeconds = 24 * 3600;

// Reads `bytes` into `info` by the layout that `name`, the file's name in
// any case, gives: DORINFOx.DEF (the node its x: 1 to 9, A for 10 to Z for
// 35), CHAIN.TXT, SFDOORS.DAT or CALLINFO.BBS; any other name, DOOR.SYS and
// DOOR32.SYS among them, by the first line. A file without a user record
// (DORINFOx.DEF) gives 0, and one without a node (CHAIN.TXT) node 0. A
// failure's message names the line, what it should hold and what it holds.
Status ParseDropFile(const std::string& bytes, DropInfo& info, const std::string& name = "");
