/*
 * Checks how DOS paths are mapped onto a real POSIX directory tree, where names differ by case and
 * no drive letters exist. The fixture builds a small tree and makes it the current directory, so
 * that relative paths in the table are looked up there. Each row then goes through MapDosPath,
 * which gives 0 and a host path, or a DOS error number.
 */
#include "platform/dos_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/temp_dir.h"
#include "support/text_bytes.h"

namespace {

// Runs each case with the temporary directory as the current one.
class DosPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Kept so that TearDown can go back; the process would otherwise stay in a directory that is
    // about to be removed.
    ASSERT_EQ(getcwd(saved_, sizeof saved_), saved_);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    mkdir("bbs", 0755);
    mkdir("bbs/gen", 0755);
    // Two directories that differ only in case, so that the lookup has to choose. This needs a
    // file system that tells case apart.
    mkdir("Mixed", 0755);
    mkdir("mixed", 0755);
    WriteFile("qvl.ctl", "");
    WriteFile("bbs/gen/Hello.Txt", "");
  }
  void TearDown() override { ASSERT_EQ(chdir(saved_), 0); }

  TempDir dir_;
  char saved_[4096];
};

struct MapCase {
  const char* name;
  std::string dos;
  int code;
  // Compared only when code is 0.
  std::string host;
};

// "MIXED\\X" has no exact match but two by case; "Mixed" comes before "mixed" in byte order, so
// the result is "Mixed/X". A missing directory is no error for an ordinary file, so
// "NOWHERE\\X.ANS" maps as stored, yet "NOWHERE\\NUL" gives 3. A device name counts only as the
// last component: "NUL\\X.ANS" is a file in a directory.
TEST_F(DosPathTest, MapsAsTable) {
  const std::string root = dir_.path();
  const MapCase cases[] = {
      {"plain relative name", "NEW.ANS", 0, "NEW.ANS"},
      {"drive dropped, relative", "C:bbs\\X.ANS", 0, "bbs/X.ANS"},
      {"drive dropped, absolute", "C:" + root + "/bbs\\gen\\X.ANS", 0, root + "/bbs/gen/X.ANS"},
      {"lower-case drive", "d:X.ANS", 0, "X.ANS"},
      {"both separators", "bbs/gen\\X.ANS", 0, "bbs/gen/X.ANS"},
      {"trailing blanks of each component", "bbs   \\gen \\X.ANS    ", 0, "bbs/gen/X.ANS"},
      {"leading and inner blanks stay", " a b\\X Y.ANS", 0, " a b/X Y.ANS"},
      {"doubled separator", "bbs\\\\X.ANS", 0, "bbs/X.ANS"},
      {"the composed 53 characters", "bbs\\gen" + std::string(33, ' ') + "\\X.ANS      ", 0, "bbs/gen/X.ANS"},
      {"all-blank directory is the current one", std::string(40, ' ') + "\\X.ANS      ", 0, "X.ANS"},
      {"case-blind directories", "C:\\" + root.substr(1) + "\\BBS\\GEN\\X.ANS", 0, root + "/bbs/gen/X.ANS"},
      {"case-blind existing file", "QVL.CTL", 0, "qvl.ctl"},
      {"case-blind file in a directory", "BBS\\GEN\\HELLO.TXT", 0, "bbs/gen/Hello.Txt"},
      {"exact match wins", "mixed\\X", 0, "mixed/X"},
      {"first in byte order among case matches", "MIXED\\X", 0, "Mixed/X"},
      {"new file keeps its case", "bbs\\NewFile.Ans", 0, "bbs/NewFile.Ans"},
      {"missing directory maps as stored", "NOWHERE\\X.ANS", 0, "NOWHERE/X.ANS"},
      {"code page 437 bytes", "\x80\xc4\xe1.\x7f", 0, "\xc3\x87\xe2\x94\x80\xc3\x9f.\xe2\x8c\x82"},
      {"control byte", "bbs\\A\x1b[2JB.ANS", 3, ""},
      {"NUL byte", std::string("bbs\\A\0B", 7), 3, ""},
      {"control byte in a directory", "b\tb\\X.ANS", 3, ""},
      {"empty file name", "bbs\\" + std::string(12, ' '), 3, ""},
      {"nothing at all", "", 3, ""},
      {"blanks only", "     ", 3, ""},
      {"NUL is the null device", "NUL", 0, "/dev/null"},
      {"nul with an extension, in a directory", "bbs\\gen\\nul.ans", 0, "/dev/null"},
      {"NUL padded with blanks", "bbs\\NUL         ", 0, "/dev/null"},
      {"NUL in a missing directory", "NOWHERE\\NUL", 3, ""},
      {"CON", "CON", 152, ""},
      {"com4 with an extension", "bbs\\com4.txt", 152, ""},
      {"LPT1", "LPT1.ANS", 152, ""},
      {"names that only begin like a device", "NULL.ANS", 0, "NULL.ANS"},
      {"COM5 is no device", "COM5", 0, "COM5"},
      {"a device name as a directory is a directory", "NUL\\X.ANS", 0, "NUL/X.ANS"},
  };
  for (const MapCase& c : cases) {
    SCOPED_TRACE(c.name);
    HostPath host;
    int code = MapDosPath(T(c.dos), host);
    EXPECT_EQ(code, c.code);
    if (c.code == 0) {
      EXPECT_EQ(std::string(host.path, static_cast<size_t>(host.len)), c.host);
    }
  }
}

}  // namespace
