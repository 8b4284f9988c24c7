// The door's loads of the drive in-process on a POSIX host: a load that
// stops leaves no descriptor open, however often the caller asks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "qvldoor/pledge.h"
#include "support/fixtures.h"
#include "support/temp_dir.h"

namespace {

int OpenDescriptors() {
  int open = 0;
  // F_GETFD gives -1 for a number that is not open and changes nothing, so this counts the open
  // descriptors below 1024.
  for (int fd = 0; fd < 1024; ++fd) open += fcntl(fd, F_GETFD) != -1;
  return open;
}

TEST(LoadDrivePosixTest, AStoppedLoadLeavesNoDescriptorOpen) {
  TempDir dir;
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  const std::string control = ControlFile("OUT", "C.ANS", "P.ASC");
  const std::string doors = DoorFile({{"A", 0, 10, 5, 0}});
  struct Case {
    const char* name;
    std::string control, doors;
    int code;
    CheckSite site;  // where the load stopped, the site the door's line names the file by
  } cases[] = {
      {"QVL.CTL cut short", control.substr(0, 300), doors, 100, CheckSite::ControlRead},
      {"QVL.DAT cut short", control, doors.substr(0, 200), 100, CheckSite::DoorsRead},
      {"both whole", control, doors, 0, CheckSite::ControlOpen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / "QVL.CTL", c.control);
    WriteFile(dir / "QVL.DAT", c.doors);
    int before = OpenDescriptors();
    for (int press = 0; press < 5; ++press) {
      ControlRecord loaded;
      auto table = std::make_unique<DoorTable>();
      RunStatus load = LoadDrive(loaded, *table);
      EXPECT_EQ(load.code, c.code);
      EXPECT_EQ(load.site, c.site);
    }
    EXPECT_EQ(OpenDescriptors(), before);
  }
  ASSERT_EQ(chdir("/"), 0);
}

}  // namespace
