// The stop of a run as the tests expect it: the report's locations, each
// written here once by hand from the table of report locations (the platform
// test holds them against the program's own table), the report's text, and a
// check of a stop's report, exit code and console lines.
#pragma once

#include <string>

#include "support/run_binary.h"

inline constexpr const char kAtControlOpen[] = "00E1:0041";
inline constexpr const char kAtControlRead[] = "00E1:0066";
inline constexpr const char kAtControlClose[] = "0000:00A3";
inline constexpr const char kAtDoorsOpen[] = "0103:0046";
inline constexpr const char kAtDoorsRead[] = "0103:008B";
inline constexpr const char kAtDoorsEndOfFile[] = "0103:00A9";
inline constexpr const char kAtDoorsClose[] = "0000:00D9";
inline constexpr const char kAtBulletinCreate[] = "0158:0052";
inline constexpr const char kAtBlankLine[] = "0158:00C7";
inline constexpr const char kAtAdvertLine1[] = "0158:019E";
inline constexpr const char kAtAdvertLine2[] = "0158:0270";
inline constexpr const char kAtHeadings[] = "0158:0361";
inline constexpr const char kAtLongRule[] = "0158:03E5";
inline constexpr const char kAtDoorRow[] = "0158:05B2";
inline constexpr const char kAtShortRule[] = "0158:0668";
inline constexpr const char kAtTotals[] = "0158:0781";
inline constexpr const char kAtBulletinClose[] = "0158:07C4";

// "Runtime error NNN at SSSS:OOOO." and CR LF.
std::string Report(int code, const std::string& location);

// The run stopped by itself (no signal, no hang) with the report of `code` at
// `location` and `code` as its exit code.
void ExpectStop(const RunResult& result, int code, const std::string& location);
// The same, and the console holds exactly `console`: the lines of the
// bulletins finished before the stop.
void ExpectStop(const RunResult& result, int code, const std::string& location, const std::string& console);
