// quovalen.exe run for real on the Windows host (under wine in CI), in a
// scratch folder, on what only Windows has: drive letters, the read-only
// attribute, its own devices, sharing. The cases every host runs are in
// tests/quovalen/run_test.cpp and fault_test.cpp.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/bulletin_text.h"
#include "support/drive.h"
#include "support/fixtures.h"
#include "support/report.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

void SetReadOnly(const std::string& path) {
  ASSERT_TRUE(SetFileAttributesW(fs::path(path).wstring().c_str(), FILE_ATTRIBUTE_READONLY));
}

class WindowsRunTest : public DriveTest {
 protected:
  void TearDown() override {
    // A read-only file would keep the scratch folder from going.
    for (auto& entry : fs::recursive_directory_iterator(dir_.path()))
      SetFileAttributesW(entry.path().wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
  }

  void Drive(const std::string& bulletinDir, const std::string& colour, const std::string& plain) {
    WriteFile(dir_ / "QVL.CTL", ControlFile(bulletinDir, colour, plain));
    WriteFile(dir_ / "QVL.DAT", DoorFile(WorkedExampleDoors()));
  }
};

// The read-only attribute is DOS's read-only mark: the run stops with the
// report, and a marked bulletin is left as it is.
TEST_F(WindowsRunTest, ReadOnlyAttribute) {
  struct {
    const char* name;
    std::function<void()> setUp;
    std::string report;
    std::string console;
  } cases[] = {
      {"QVL.CTL with the read-only attribute", [&] { SetReadOnly(dir_ / "QVL.CTL"); }, Report(5, kAtControlOpen), ""},
      {"QVL.DAT with the read-only attribute", [&] { SetReadOnly(dir_ / "QVL.DAT"); }, Report(5, kAtDoorsOpen), ""},
      {"the plain bulletin with the read-only attribute",
       [&] {
         WriteFile(dir_ / "OUT/QVLPLAIN.ASC", "keep me");
         SetReadOnly(dir_ / "OUT/QVLPLAIN.ASC");
       },
       Report(5, kAtBulletinCreate), kColourCreated},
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
      // clang-format off
      {"a drive letter", drive, "QVLCOL.ANS", "QVLPLAIN.ASC",
       drive + "\\QVLCOL.ANS   created.\r\n" + drive + "\\QVLPLAIN.ASC created.\r\n", drive,
       {"QVLCOL.ANS", "QVLPLAIN.ASC"}},
      {"NUL does without a bulletin", "OUT", "NUL", "P.ASC",
       "OUT\\NUL          created.\r\nOUT\\P.ASC        created.\r\n", dir_ / "OUT", {"P.ASC"}},
      {"a code page 437 character", "OUT", "\x80.ANS", "P.ASC",
       "OUT\\\xc3\x87.ANS        created.\r\nOUT\\P.ASC        created.\r\n", dir_ / "OUT",
       {"P.ASC", "\xc3\x87.ANS"}},
      // clang-format on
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
  EXPECT_EQ(refused.out, Report(5, kAtBulletinCreate));
  EXPECT_EQ(refused.exitCode, 5);
  EXPECT_EQ(refused.err, "OUT\\QVLCOL.ANS   created.\r\n");
  CloseHandle(locked);
  CloseHandle(node);
  EXPECT_EQ(ReadFile(dir_ / "OUT/QVLPLAIN.ASC"), Join(WorkedExamplePlain()));
}

}  // namespace
