/*
 * Builds the expected report of a stopped run and compares a finished run with it, field by field.
 */
#include "support/report.h"

#include <gtest/gtest.h>

#include <cstdio>

std::string Report(int code, const std::string& location) {
  // Room for three digits and the closing NUL: code 5 becomes "005".
  char number[4];
  std::snprintf(number, sizeof number, "%03d", code);
  return std::string("Runtime error ") + number + " at " + location + ".\r\n";
}

void ExpectStop(const RunResult& result, int code, const std::string& location) {
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.out, Report(code, location));
  EXPECT_EQ(result.exitCode, code);
}

void ExpectStop(const RunResult& result, int code, const std::string& location, const std::string& console) {
  ExpectStop(result, code, location);
  EXPECT_EQ(result.err, console);
}
