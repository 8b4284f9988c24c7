// quovalen.exe run for real on the Windows host (under wine in CI), in a
// scratch folder: every byte of both bulletins, the console, the report and
// the exit code; and what only Windows has: drive letters, the read-only
// attribute, its own devices.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/bulletin_text.h"
#include "support/fixtures.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string Report(const std::string& code, const std::string& location) {
  return "Runtime error " + code + " at " + location + ".\r\n";
}

void SetReadOnly(const std::string& path) {
  ASSERT_TRUE(SetFileAttributesW(fs::path(path).wstring().c_str(), FILE_ATTRIBUTE_READONLY));
}

class WindowsRunTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directory(dir_ / "OUT"); }
  void TearDown() override {
    // A read-only file would keep the scratch folder from going.
    for (auto& entry : fs::recursive_directory_iterator(dir_.path()))
      SetFileAttributesW(entry.path().wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
  }

  void Drive(const std::string& bulletinDir, const std::string& colour, const std::string& plain) {
    WriteFile(dir_ / "QVL.CTL", ControlFile(bulletinDir, colour, plain));
    WriteFile(dir_ / "QVL.DAT", DoorFile(WorkedExampleDoors()));
  }

  RunResult Run() { return RunProgram(QuovalenBinary(), dir_.path()); }

  TempDir dir_;
};

TEST_F(WindowsRunTest, WorkedExample) {
  Drive("OUT", "QVLCOL.ANS", "QVLPLAIN.ASC");
  RunResult result = Run();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "OUT\\QVLCOL.ANS   created.\r\nOUT\\QVLPLAIN.ASC created.\r\n");
  EXPECT_EQ(ReadFile(dir_ / "OUT/QVLCOL.ANS"), Join(WorkedExampleColour()));
  EXPECT_EQ(ReadFile(dir_ / "OUT/QVLPLAIN.ASC"), Join(WorkedExamplePlain()));
  EXPECT_EQ(ReadFile(dir_ / "QVL.DAT"), DoorFile(WorkedExampleDoors()));
}

// The run stops with the report; nothing written before stays unfinished.
TEST_F(WindowsRunTest, StopsWithTheReport) {
  struct {
    const char* name;
    std::function<void()> setUp;
    std::string report;
    std::string console;
  } cases[] = {
      {"QVL.CTL missing", [&] { fs::remove(dir_ / "QVL.CTL"); }, Report("002", "00E1:0041"), ""},
      {"QVL.CTL short", [&] { WriteFile(dir_ / "QVL.CTL", std::string(485, '\0')); }, Report("100", "00E1:0066"), ""},
      {"QVL.CTL with the read-only attribute", [&] { SetReadOnly(dir_ / "QVL.CTL"); }, Report("005", "00E1:0041"), ""},
      {"a folder named QVL.CTL",
       [&] {
         fs::remove(dir_ / "QVL.CTL");
         fs::create_directory(dir_ / "QVL.CTL");
       },
       Report("005", "00E1:0041"), ""},
      {"QVL.DAT empty", [&] { WriteFile(dir_ / "QVL.DAT", ""); }, Report("100", "0103:008B"), ""},
      {"a missing folder", [&] { fs::remove(dir_ / "OUT"); }, Report("003", "0158:0052"), ""},
      {"the plain bulletin with the read-only attribute",
       [&] {
         WriteFile(dir_ / "OUT/QVLPLAIN.ASC", "keep me");
         SetReadOnly(dir_ / "OUT/QVLPLAIN.ASC");
       },
       Report("005", "0158:0052"), "OUT\\QVLCOL.ANS   created.\r\n"},
      {"the plain bulletin is QVL.DAT", [&] { WriteFile(dir_ / "QVL.CTL", ControlFile(".", "C.ANS", "qvl.dat")); },
       Report("005", "0158:0052"), ".\\C.ANS        created.\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    for (auto& entry : fs::directory_iterator(dir_.path())) fs::remove_all(entry.path());
    fs::create_directory(dir_ / "OUT");
    Drive("OUT", "QVLCOL.ANS", "QVLPLAIN.ASC");
    c.setUp();
    RunResult result = Run();
    EXPECT_EQ(result.out, c.report);
    EXPECT_EQ(result.exitCode, std::stoi(c.report.substr(14, 3)));
    EXPECT_EQ(result.err, c.console);
    if (FileExists(dir_ / "OUT/QVLPLAIN.ASC") && c.console == "OUT\\QVLCOL.ANS   created.\r\n") {
      EXPECT_EQ(ReadFile(dir_ / "OUT/QVLPLAIN.ASC"), "keep me");
    }
    if (FileExists(dir_ / "QVL.DAT") && !fs::is_directory(dir_ / "QVL.CTL")) {
      EXPECT_TRUE(ReadFile(dir_ / "QVL.DAT") == DoorFile(WorkedExampleDoors()) || ReadFile(dir_ / "QVL.DAT").empty());
    }
  }
}

// Paths that only Windows gives their meaning: a drive letter, its NUL device,
// a code-page-437 character in a name.
TEST_F(WindowsRunTest, WindowsPaths) {
  // Under wine, Z: is the root of the host's file system: a short absolute
  // path with a drive letter, as BulletinDir holds 40 characters.
  std::string drive = "Z:\\tmp\\qvl-" + std::to_string(GetCurrentProcessId());
  std::error_code ec;
  fs::create_directory(drive, ec);
  if (ec) GTEST_SKIP() << "no Z: drive to write to (not wine?): " << ec.message();
  struct {
    const char* name;
    std::string dir, colour, plain;
    std::string console;
    std::string folder;              // where the bulletins go
    std::vector<std::string> files;  // what it holds afterwards
  } cases[] = {
      {"a drive letter", drive, "QVLCOL.ANS", "QVLPLAIN.ASC",
       drive + "\\QVLCOL.ANS   created.\r\n" + drive + "\\QVLPLAIN.ASC created.\r\n", drive,
       {"QVLCOL.ANS", "QVLPLAIN.ASC"}},
      {"NUL does without a bulletin", "OUT", "NUL", "P.ASC",
       "OUT\\NUL          created.\r\nOUT\\P.ASC        created.\r\n", dir_ / "OUT", {"P.ASC"}},
      {"a code page 437 character", "OUT", "\x80.ANS", "P.ASC",
       "OUT\\\xc3\x87.ANS        created.\r\nOUT\\P.ASC        created.\r\n", dir_ / "OUT",
       {"P.ASC", "\xc3\x87.ANS"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "OUT");
    fs::create_directory(dir_ / "OUT");
    Drive(c.dir, c.colour, c.plain);
    RunResult result = Run();
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_EQ(result.err, c.console);
    EXPECT_EQ(ListDirectory(c.folder), c.files);
  }
  EXPECT_EQ(ReadFile(drive + "\\QVLPLAIN.ASC"), Join(WorkedExamplePlain()));
  fs::remove_all(drive, ec);
}

// Another node of the board may hold the drive's files open while the run
// reads them; a bulletin that another program holds shut is refused.
TEST_F(WindowsRunTest, Sharing) {
  Drive("OUT", "QVLCOL.ANS", "QVLPLAIN.ASC");
  auto open = [](const std::string& path, DWORD share) {
    return CreateFileW(fs::path(path).wstring().c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  HANDLE node = open(dir_ / "QVL.DAT", FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(node, INVALID_HANDLE_VALUE);
  RunResult shared = Run();
  EXPECT_EQ(shared.exitCode, 0) << shared.out;
  EXPECT_EQ(ReadFile(dir_ / "OUT/QVLPLAIN.ASC"), Join(WorkedExamplePlain()));

  HANDLE locked = open(dir_ / "OUT/QVLPLAIN.ASC", 0);
  ASSERT_NE(locked, INVALID_HANDLE_VALUE);
  RunResult refused = Run();
  EXPECT_EQ(refused.out, Report("005", "0158:0052"));
  EXPECT_EQ(refused.exitCode, 5);
  EXPECT_EQ(refused.err, "OUT\\QVLCOL.ANS   created.\r\n");
  CloseHandle(locked);
  CloseHandle(node);
  EXPECT_EQ(ReadFile(dir_ / "OUT/QVLPLAIN.ASC"), Join(WorkedExamplePlain()));
}

// The test build's fault switch works here too, with Windows' error codes.
TEST_F(WindowsRunTest, InjectedFaults) {
  struct {
    int at;
    DWORD err;
    std::string report;
    std::string console;
  } cases[] = {
      {1, ERROR_SHARING_VIOLATION, Report("005", "00E1:0041"), ""},
      {37, ERROR_DISK_FULL, Report("101", "0158:07C4"), "OUT\\QVLCOL.ANS   created.\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at);
    Drive("OUT", "QVLCOL.ANS", "QVLPLAIN.ASC");
    RunOptions options;
    options.env = {{"QVL_FAULT_AT", std::to_string(c.at)}, {"QVL_FAULT_ERRNO", std::to_string(c.err)}};
    RunResult result = RunProgram(QuovalenFaultyBinary(), dir_.path(), options);
    EXPECT_EQ(result.out, c.report);
    EXPECT_EQ(result.err, c.console);
  }
}

}  // namespace
