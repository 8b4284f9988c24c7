// The fixture of qvltool's end-to-end tests: a starter drive that `qvltool
// init` makes in a scratch directory, and the check of a problem made for real.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/run_binary.h"
#include "support/temp_dir.h"

class DailyWorkTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // Replaces the drive with one built from `toml`.
  void Build(const std::string& toml);

  // A problem made by `setUp` on a fresh starter drive: the line `check`
  // prints for it, its exit code, and quovalen stopping where it says so.
  struct CheckCase {
    const char* name;
    std::function<void()> setUp;
    int code;
    std::string line;
  };
  void ExpectCheck(const CheckCase& c);

  TempDir dir_;
};
