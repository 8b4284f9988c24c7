// The check that follows every file operation of the run, what a failed check
// comes back with (RunStatus), and the run-time error report that quovalen's
// main makes of it.
#pragma once

#include <cstdint>
#include <type_traits>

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
  const char* location;   // "SSSS:OOOO", four upper-case hex digits each
  const char* operation;  // what is checked there, for the manual and the man page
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

// How the run's loaders and writers come back: done, or the DOS error number
// of the failed file operation and the site that checked it. Nothing is
// retried and nothing goes on past a failed check: the caller returns it as
// it is, up to quovalen's main, which reports it and exits with the number.
struct [[nodiscard]] RunStatus {
  int code = 0;  // 0 when done
  CheckSite site = CheckSite::ControlOpen;

  bool ok() const { return code == 0; }
};

static_assert(std::is_trivially_copyable_v<RunStatus>);

inline RunStatus RunDone() { return RunStatus{}; }
// The run stops at `site` with `code`, a DOS error number other than 0.
inline RunStatus StopAt(CheckSite site, int code) { return RunStatus{code, site}; }

// The report's text, "Runtime error NNN at SSSS:OOOO." and CR LF, without
// writing it: 32 bytes.
int FormatRuntimeError(int code, CheckSite site, char* out);
