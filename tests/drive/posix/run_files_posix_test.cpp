// The run's loaders and writer in-process on a POSIX host: a stop leaves no
// descriptor open, whichever operation fails and however the file ended.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "bulletin/bulletin_writer.h"
#include "drive/run_files.h"
#include "support/faulty_host.h"
#include "support/fixtures.h"
#include "support/host_errors.h"
#include "support/temp_dir.h"

namespace {

int OpenDescriptors() {
  int open = 0;
  for (int fd = 0; fd < 1024; ++fd) open += fcntl(fd, F_GETFD) != -1;
  return open;
}

class RunFilesPosixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    WriteFile(dir_ / "QVL.CTL", ControlFile("OUT", "C.ANS", "P.ASC"));
    WriteFile(dir_ / "QVL.DAT", DoorFile({{"A", 0, 0, 0, 0}, {"B", 1, 10, 5, 0}, {"C", 3, 20, 20, 20}}));
    ASSERT_EQ(mkdir((dir_ / "OUT").c_str(), 0755), 0);
  }
  void TearDown() override {
    UseHostOperations(DefaultHostOperations());
    ASSERT_EQ(chdir("/"), 0);
  }

  TempDir dir_;
};

// Both loads and both bulletins, the N-th file operation failed: the status
// names the failure, and no descriptor is left open once the file's owner
// is gone.
TEST_F(RunFilesPosixTest, AFailedOperationLeavesNoDescriptorOpen) {
  auto run = [](RunStatus& status) {
    ControlRecord control;
    auto table = std::make_unique<DoorTable>();
    RunInputs inputs;
    {
      HostFile file;
      status = LoadControl(TextOf("QVL.CTL"), file, control, inputs);
      if (!status.ok()) return;
      if (int code = CloseFile(file)) {
        status = StopAt(CheckSite::ControlClose, code);
        return;
      }
      status = LoadDoors(TextOf("QVL.DAT"), file, *table, inputs);
      if (!status.ok()) return;
      if (int code = CloseFile(file)) {
        status = StopAt(CheckSite::DoorsClose, code);
        return;
      }
    }
    AnsiEncoder encoder;
    InitAnsiEncoder(encoder);
    status = WriteBulletin(BulletinPath(control, control.ColourFileName), inputs, *table, encoder);
  };
  // Open, read, close of QVL.CTL; open, three reads, three end-of-file tests
  // and close of QVL.DAT; the create, ten lines and close of a bulletin.
  const int operations = 3 + 8 + 12;
  for (int n = 1; n <= operations + 1; ++n) {
    SCOPED_TRACE("operation " + std::to_string(n));
    FaultyHost faulty(DefaultHostOperations(), n, static_cast<int>(HostErrorFor(HostFault::IoError, FaultOp::Read)));
    UseHostOperations(faulty);
    int before = OpenDescriptors();
    RunStatus status;
    run(status);
    UseHostOperations(DefaultHostOperations());
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_EQ(status.ok(), n > operations);
    EXPECT_EQ(faulty.operations(), n > operations ? operations : n);
  }
}

// The file cut short, so that the load itself stops with 100 while its file
// is open: five loads, not one descriptor more.
TEST_F(RunFilesPosixTest, ACutShortFileLeavesNoDescriptorOpen) {
  WriteFile(dir_ / "QVL.CTL", ControlFile("OUT", "C.ANS", "P.ASC").substr(0, 300));
  WriteFile(dir_ / "QVL.DAT", DoorFile({{"A", 0, 0, 0, 0}}).substr(0, 200));
  int before = OpenDescriptors();
  for (int press = 0; press < 5; ++press) {
    ControlRecord control;
    auto table = std::make_unique<DoorTable>();
    RunInputs inputs;
    HostFile controlFile, doorsFile;
    RunStatus loaded = LoadControl(TextOf("QVL.CTL"), controlFile, control, inputs);
    EXPECT_EQ(loaded.code, 100);
    EXPECT_EQ(loaded.site, CheckSite::ControlRead);
    RunStatus doors = LoadDoors(TextOf("QVL.DAT"), doorsFile, *table, inputs);
    EXPECT_EQ(doors.code, 100);
    EXPECT_EQ(doors.site, CheckSite::DoorsRead);
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

// An input is the file its name leads to when a bulletin is created: after
// the tools replace QVL.DAT during the run (a new file renamed over it), the
// new one is refused as a bulletin, and the old one, no input any more, may
// be rewritten. Nothing refused is truncated.
TEST_F(RunFilesPosixTest, AnInputIsTheFileItsNameLeadsToAtTheCreate) {
  ControlRecord control;
  auto table = std::make_unique<DoorTable>();
  RunInputs inputs;
  {
    HostFile controlFile, doorsFile;
    ASSERT_TRUE(LoadControl(TextOf("QVL.CTL"), controlFile, control, inputs).ok());
    ASSERT_TRUE(LoadDoors(TextOf("QVL.DAT"), doorsFile, *table, inputs).ok());
  }
  ASSERT_EQ(link((dir_ / "QVL.DAT").c_str(), (dir_ / "OUT/OLD.DAT").c_str()), 0);
  const std::string replaced = DoorFile({{"New", 1, 30, 0, 0}});
  WriteFile(dir_ / "QVL.NEW", replaced);
  ASSERT_EQ(rename((dir_ / "QVL.NEW").c_str(), (dir_ / "QVL.DAT").c_str()), 0);
  const std::string controlBytes = ReadFile(dir_ / "QVL.CTL");

  struct {
    const char* name;
    const char* bulletin;
    int code;
  } cases[] = {
      {"the new door file by its name", "qvl.dat", 5},
      {"the control file by another name", "OUT\\..\\QVL.CTL", 5},
      {"the old door file, no input any more", "OUT\\OLD.DAT", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostFile file;
    EXPECT_EQ(CreateBulletin(inputs, TextOf(c.bulletin), file), c.code);
  }
  EXPECT_EQ(ReadFile(dir_ / "QVL.DAT"), replaced);
  EXPECT_EQ(ReadFile(dir_ / "QVL.CTL"), controlBytes);
  EXPECT_EQ(ReadFile(dir_ / "OUT/OLD.DAT"), "");
}

}  // namespace
