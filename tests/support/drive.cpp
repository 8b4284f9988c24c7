/*
 * Lays out a pledge drive in a scratch directory, runs the program on it and looks at the files
 * afterwards. A snapshot of both inputs taken before a run and compared with one taken after it
 * shows whether the run changed them. DriveTest offers the same steps to fixtures, which write the
 * inputs first, then run, then read the bulletins from OUT.
 */
#include "support/drive.h"

#include <chrono>

#include "support/bulletin_text.h"
#include "support/report.h"

namespace fs = std::filesystem;

// A missing file, or a path that is not a regular file, gives the default state with exists false,
// so two absent files compare equal.
FileState StateOf(const std::string& path) {
  std::error_code ec;
  fs::file_time_type mtime = fs::last_write_time(PathOf(path), ec);
  if (ec || !fs::is_regular_file(PathOf(path), ec)) return {};
  return {true, ReadFile(path), mtime};
}

InputState InputsOf(const TempDir& dir) { return {StateOf(dir / "QVL.CTL"), StateOf(dir / "QVL.DAT")}; }

std::function<void(const TempDir&)> LoadingInputs(const std::string& control, const std::string& doors) {
  // Captures copies, because the returned function runs after the caller's strings may be gone.
  return [=](const TempDir& d) {
    if (!control.empty()) WriteFile(d / "QVL.CTL", control);
    if (!doors.empty()) WriteFile(d / "QVL.DAT", doors);
  };
}

void ExpectLoadingStops(const std::vector<LoadingStop>& cases) {
  for (const LoadingStop& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    fs::create_directory(PathOf(d / "OUT"));
    c.setUp(d);
    // Taken after setUp and before the run, so the last check sees only what the run did.
    InputState inputs = InputsOf(d);
    RunResult result = RunProgram(QuovalenBinary(), d.path());
    ExpectStop(result, c.code, c.location, "");
    EXPECT_TRUE(fs::is_empty(PathOf(d / "OUT")));
    EXPECT_EQ(InputsOf(d), inputs);
  }
}

void DriveTest::SetUp() { fs::create_directory(PathOf(dir_ / "OUT")); }

// SetUp is virtual: in a derived fixture this call runs its override, so a DoorCallTest gets its
// control file and doors back as well as OUT.
void DriveTest::Clear() {
  for (const auto& entry : fs::directory_iterator(PathOf(dir_.path()))) fs::remove_all(entry.path());
  SetUp();
}

void DriveTest::Control(const std::string& bytes) { WriteFile(dir_ / "QVL.CTL", bytes); }

void DriveTest::Control(const std::string& bulletinDir, const std::string& colour, const std::string& plain) {
  Control(ControlFile(bulletinDir, colour, plain));
}

void DriveTest::StandardControl() { Control("OUT", "QVLCOL.ANS", "QVLPLAIN.ASC"); }

void DriveTest::Doors(const std::string& bytes) { WriteFile(dir_ / "QVL.DAT", bytes); }

void DriveTest::OneDoor() { Doors(DoorFile({{"A", 0, 0, 0, 0}})); }

void DriveTest::WorkedExample() {
  StandardControl();
  Doors(DoorFile(WorkedExampleDoors()));
}

// Both inputs must already be written, since this last_write_time overload throws on a missing
// file. Call it before taking the snapshot to compare with.
void DriveTest::BackDateInputs() {
  const fs::file_time_type old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 20);
  fs::last_write_time(PathOf(dir_ / "QVL.CTL"), old);
  fs::last_write_time(PathOf(dir_ / "QVL.DAT"), old);
}

InputState DriveTest::Inputs() const { return InputsOf(dir_); }

RunResult DriveTest::Run(const RunOptions& options) const { return RunProgram(QuovalenBinary(), dir_.path(), options); }

RunResult DriveTest::RunFaulty(size_t at, long hostError) const {
  RunOptions options;
  options.env = {{"QVL_FAULT_AT", std::to_string(at)}, {"QVL_FAULT_ERRNO", std::to_string(hostError)}};
  return RunProgram(QuovalenFaultyBinary(), dir_.path(), options);
}

std::string DriveTest::Colour() const { return ReadFile(dir_ / "OUT/QVLCOL.ANS"); }
std::string DriveTest::Plain() const { return ReadFile(dir_ / "OUT/QVLPLAIN.ASC"); }
std::vector<std::string> DriveTest::Listing(const std::string& sub) const { return ListDirectory(dir_ / sub); }
