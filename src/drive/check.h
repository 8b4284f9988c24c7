// The check that follows every file operation, and the stop with the run-time
// error report that a failed check leads to.
#pragma once

#include <cstdint>

#include "platform/run_stop.h"

// Every place in the program that checks a file operation. Each has its own
// fixed location in the report, so that a sysop can tell which operation failed.
enum class CheckSite : uint8_t {
  ControlOpen,
  ControlRead,
  ControlClose,
  DoorsOpen,
  DoorsRead,
  DoorsEndOfFile,
  DoorsClose,
  BulletinCreate,
  BulletinBlankLine,
  BulletinAdvertLine1,
  BulletinAdvertLine2,
  BulletinHeadings,
  BulletinLongRule,
  BulletinDoorRow,
  BulletinShortRule,
  BulletinTotals,
  BulletinClose,
};

struct CheckSiteInfo {
  CheckSite site;
  const char* location;    // "SSSS:OOOO", four upper-case hex digits each
  const char* operation;   // what is checked there, for the manual and the man page
};

inline constexpr CheckSiteInfo kCheckSites[] = {
    {CheckSite::ControlOpen, "00E1:0041", "open QVL.CTL"},
    {CheckSite::ControlRead, "00E1:0066", "read the control record"},
    {CheckSite::ControlClose, "0000:00A3", "close QVL.CTL"},
    {CheckSite::DoorsOpen, "0103:0046", "open QVL.DAT"},
    {CheckSite::DoorsRead, "0103:008B", "read a door record"},
    {CheckSite::DoorsEndOfFile, "0103:00A9", "end-of-file test on QVL.DAT"},
    {CheckSite::DoorsClose, "0000:00D9", "close QVL.DAT"},
    {CheckSite::BulletinCreate, "0158:0052", "create a bulletin"},
    {CheckSite::BulletinBlankLine, "0158:00C7", "write line 1 (blank line)"},
    {CheckSite::BulletinAdvertLine1, "0158:019E", "write line 2 (first advertising line)"},
    {CheckSite::BulletinAdvertLine2, "0158:0270", "write line 3 (second advertising line)"},
    {CheckSite::BulletinHeadings, "0158:0361", "write line 4 (headings)"},
    {CheckSite::BulletinLongRule, "0158:03E5", "write line 5 (long rule)"},
    {CheckSite::BulletinDoorRow, "0158:05B2", "write a door row"},
    {CheckSite::BulletinShortRule, "0158:0668", "write the short rule"},
    {CheckSite::BulletinTotals, "0158:0781", "write the totals line"},
    {CheckSite::BulletinClose, "0158:07C4", "close a bulletin"},
};

const char* CheckSiteLocation(CheckSite site);

// Writes "Runtime error NNN at SSSS:OOOO." and CR LF to standard output and
// ends the program with `code` as exit code (EndRun: in builds that host the
// whole run inside another program, a RunStopped thrown instead).
[[noreturn]] void StopWithError(int code, CheckSite site);

// Ends the run with the report when `code` (a DOS error number) is not 0.
inline void CheckIo(CheckSite site, int code) {
  if (code != 0) StopWithError(code, site);
}

// The report's text, without writing it: 32 bytes including CR LF.
int FormatRuntimeError(int code, CheckSite site, char* out);
