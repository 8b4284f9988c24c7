// DOS paths on Windows mean what they say: the drive letter stays, and the
// case and the device names are Windows' own.
#include "platform/dos_path.h"

#include <gtest/gtest.h>

#include <string>

#include "support/text_bytes.h"

namespace {

TEST(DosPathWindowsTest, MapsAsTable) {
  struct {
    const char* name;
    std::string dos;
    int code;
    std::string host;
  } cases[] = {
      {"plain relative name", "NEW.ANS", 0, "NEW.ANS"},
      {"drive and root kept", "C:\\BBS\\GEN\\X.ANS", 0, "C:\\BBS\\GEN\\X.ANS"},
      {"drive-relative", "d:X.ANS", 0, "d:X.ANS"},
      {"slash separates too", "BBS/GEN\\X.ANS", 0, "BBS\\GEN\\X.ANS"},
      {"trailing blanks of each component", "BBS   \\GEN \\X.ANS    ", 0, "BBS\\GEN\\X.ANS"},
      {"leading and inner blanks stay", " A B\\X Y.ANS", 0, " A B\\X Y.ANS"},
      {"doubled separator", "BBS\\\\X.ANS", 0, "BBS\\X.ANS"},
      {"all-blank directory is the current one", std::string(40, ' ') + "\\X.ANS      ", 0, "X.ANS"},
      {"the case as stored", "bbs\\Gen\\x.ans", 0, "bbs\\Gen\\x.ans"},
      {"NUL is left to Windows", "OUT\\NUL", 0, "OUT\\NUL"},
      {"code page 437 bytes", "\x80\xc4\xe1.\x7f", 0, "\xc3\x87\xe2\x94\x80\xc3\x9f.\xe2\x8c\x82"},
      {"control byte", "BBS\\A\x1b[2JB.ANS", 3, ""},
      {"NUL byte", std::string("BBS\\A\0B", 7), 3, ""},
      {"empty file name", "BBS\\" + std::string(12, ' '), 3, ""},
      {"nothing at all", "", 3, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostPath host;
    EXPECT_EQ(MapDosPath(T(c.dos), host), c.code);
    if (c.code == 0) {
      EXPECT_EQ(std::string(host.path, static_cast<size_t>(host.len)), c.host);
    }
  }
}

// In a drive's folder, as a run started there takes a path: "Z:GEN" is GEN
// in that folder when it is on drive Z (another drive's current folder is
// that drive's own), "\\GEN" is GEN in the root of its drive or share, and a
// \\?\ folder gets "." and ".." resolved, which Windows leaves to the caller.
TEST(DosPathWindowsTest, MapsInAFolderAsARunStartedThere) {
  struct {
    const char* name;
    const char* hostDir;
    std::string dos;
    std::string host;
  } cases[] = {
      {"relative", "Z:\\BBS\\DRIVE", "GEN\\F", "Z:\\BBS\\DRIVE\\GEN\\F"},
      {"the folder's drive without a root", "Z:\\BBS\\DRIVE", "z:GEN\\F", "Z:\\BBS\\DRIVE\\GEN\\F"},
      {"another drive without a root", "Z:\\BBS\\DRIVE", "C:GEN\\F", "C:GEN\\F"},
      {"the root of the folder's drive", "Z:\\BBS\\DRIVE", "\\GEN\\F", "Z:\\GEN\\F"},
      {"the root of the folder's share", "\\\\srv\\sh\\DRIVE", "\\GEN\\F", "\\\\srv\\sh\\GEN\\F"},
      {"a drive and its root", "Z:\\BBS\\DRIVE", "C:\\GEN\\F", "C:\\GEN\\F"},
      {"a UNC path", "Z:\\BBS\\DRIVE", "\\\\srv\\sh\\F", "\\\\srv\\sh\\F"},
      {"a \\\\?\\ path", "Z:\\BBS\\DRIVE", "\\\\?\\C:\\GEN\\F", "\\\\?\\C:\\GEN\\F"},
      {"in a \\\\?\\ folder", "\\\\?\\Z:\\BBS\\DRIVE", ".\\GEN\\..\\..\\F", "\\\\?\\Z:\\BBS\\F"},
      {"in a bare drive", "Z:", "GEN\\F", "Z:GEN\\F"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostPath host;
    ASSERT_EQ(MapDosPathIn(c.hostDir, T(c.dos), host), 0);
    EXPECT_EQ(std::string(host.path, static_cast<size_t>(host.len)), c.host);
  }
}

}  // namespace
