// A pledge drive in a scratch directory, as the end-to-end tests make it and
// look at it after a run: QVL.CTL, QVL.DAT, the bulletin directory OUT, and
// what the inputs held before a run, to prove that no run changes them.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

// What a file holds and when it was last written.
struct FileState {
  bool exists = false;
  std::string bytes;
  std::filesystem::file_time_type mtime{};
  bool operator==(const FileState&) const = default;
};
FileState StateOf(const std::string& path);

struct InputState {
  FileState control;
  FileState doors;
  bool operator==(const InputState&) const = default;
};
InputState InputsOf(const TempDir& dir);

// The console lines of the two bulletins of the standard control file.
inline constexpr const char kColourCreated[] = "OUT\\QVLCOL.ANS   created.\r\n";
inline constexpr const char kPlainCreated[] = "OUT\\QVLPLAIN.ASC created.\r\n";

// A drive on which the run stops while it loads its inputs: `setUp` makes the
// inputs in a fresh scratch directory with an empty OUT.
struct LoadingStop {
  const char* name;
  std::function<void(const TempDir&)> setUp;
  int code;
  const char* location;
};
// Writes the inputs that are not empty.
std::function<void(const TempDir&)> LoadingInputs(const std::string& control, const std::string& doors);
// Runs each case on a drive of its own: the report, no console line, no
// bulletin, the inputs unchanged.
void ExpectLoadingStops(const std::vector<LoadingStop>& cases);

class DriveTest : public ::testing::Test {
 protected:
  void SetUp() override;  // makes OUT

  // Everything in the directory gone, OUT made again: a fresh drive.
  void Clear();
  void Control(const std::string& bytes);
  void Control(const std::string& bulletinDir, const std::string& colour, const std::string& plain);
  // Bulletins OUT\QVLCOL.ANS and OUT\QVLPLAIN.ASC.
  void StandardControl();
  void Doors(const std::string& bytes);
  // The single door "A", status 0, nothing pledged.
  void OneDoor();
  // The standard control file and the worked example's doors.
  void WorkedExample();
  // Both inputs dated years back, so that a write in the same clock tick as
  // the snapshot would still show.
  void BackDateInputs();
  InputState Inputs() const;

  RunResult Run(const RunOptions& options = {}) const;
  // The test build, failing its file operation `at` (counted from 1) with
  // the host error `hostError`.
  RunResult RunFaulty(size_t at, long hostError) const;

  std::string Colour() const;  // OUT/QVLCOL.ANS
  std::string Plain() const;   // OUT/QVLPLAIN.ASC
  std::vector<std::string> Listing(const std::string& sub) const;

  TempDir dir_;
};
