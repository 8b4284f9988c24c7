// The layout of a DOS path that every host shares, in each host's style, with
// the outputs written by hand.
#include "platform/dos_path_layout.h"

#include <gtest/gtest.h>

#include <string>

#include "support/text_bytes.h"

namespace {

// Both flags are off here: the drive letter goes and a leading pair of separators becomes one, so
// C:\BBS\GEN\X gives /BBS/GEN/X. The third field is the hook run after each directory, null for
// none.
constexpr DosPathStyle kPosixStyle = {'/', false, nullptr, false};
constexpr DosPathStyle kWindowsStyle = {'\\', true, nullptr, true};

// One DOS path and what it becomes in both styles. A row whose code is not 0 leaves the paths
// empty and the offsets 0, and they are not compared.
struct LayoutCase {
  const char* name;
  const char* hostDir;
  std::string dos;
  int code;
  std::string posix;    // the path in POSIX style (when code is 0)
  // Counted in bytes of the UTF-8 output, not of the DOS path: a directory \x80 grows to two
  // bytes, so with the separator its file name starts at 3.
  int posixFile;        // where its file name starts
  std::string windows;  // the same in Windows style
  int windowsFile;
};

TEST(DosPathLayoutTest, BothStylesAsTable) {
  const LayoutCase cases[] = {
      // clang-format off
      {"a bare name", nullptr, "QVL.CTL", 0, "QVL.CTL", 0, "QVL.CTL", 0},
      {"a directory and a name", nullptr, "BULLETIN\\QVLCOL.ANS", 0, "BULLETIN/QVLCOL.ANS", 9,
       "BULLETIN\\QVLCOL.ANS", 9},
      {"a forward slash separates too", nullptr, "A/B\\C", 0, "A/B/C", 4, "A\\B\\C", 4},
      {"a drive letter and the root", nullptr, "C:\\BBS\\GEN\\X", 0, "/BBS/GEN/X", 9, "C:\\BBS\\GEN\\X", 11},
      {"a drive letter alone, relative", "/srv", "c:OUT\\F", 0, "/srv/OUT/F", 9, "c:OUT\\F", 6},
      {"the root", nullptr, "\\F", 0, "/F", 1, "\\F", 1},
      {"trailing blanks of each component go", nullptr, "OUT   \\NAME.ANS    ", 0, "OUT/NAME.ANS", 4,
       "OUT\\NAME.ANS", 4},
      {"leading and inner blanks stay", nullptr, "  A B \\ F", 0, "  A B/ F", 6, "  A B\\ F", 6},
      {"empty components are dropped", nullptr, "OUT\\\\  \\F", 0, "OUT/F", 4, "OUT\\F", 4},
      {"relative to a host directory", "/srv/drive/", "OUT\\F", 0, "/srv/drive/OUT/F", 15, "/srv/drive\\OUT\\F",
       15},
      {"the host directory . is the current one", ".", "F", 0, "F", 0, "F", 0},
      {"an absolute path ignores the host directory", "/srv", "\\F", 0, "/F", 1, "\\F", 1},
      {"a UNC path keeps its two separators on Windows", nullptr, "\\\\server\\share\\F", 0, "/server/share/F",
       14, "\\\\server\\share\\F", 15},
      {"so does a \\\\?\\ path", "/srv", "\\\\?\\C:\\X\\F", 0, "/?/C:/X/F", 8, "\\\\?\\C:\\X\\F", 9},
      {"a bare drive as the host directory is its current folder", "C:", "F", 0, "C:/F", 3, "C:F", 2},
      {"code page 437 becomes UTF-8", nullptr, "\x80\\\xc4.ANS", 0, "\xc3\x87/\xe2\x94\x80.ANS", 3,
       "\xc3\x87\\\xe2\x94\x80.ANS", 3},
      {"an empty file name", nullptr, "OUT\\", 3, "", 0, "", 0},
      {"a file name of blanks", nullptr, "OUT\\   ", 3, "", 0, "", 0},
      {"nothing at all", nullptr, "", 3, "", 0, "", 0},
      {"a control byte in a directory", nullptr, "OU\x1bT\\F", 3, "", 0, "", 0},
      {"a control byte in the file name", nullptr, "OUT\\F\x01", 3, "", 0, "", 0},
      {"a NUL would cut the path short", nullptr, std::string("OUT\\F\0G", 7), 3, "", 0, "", 0},
      // clang-format on
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool windows : {false, true}) {
      SCOPED_TRACE(windows ? "Windows style" : "POSIX style");
      HostPath out;
      int fileStart = -1;
      int code = LayOutDosPath(c.hostDir, T(c.dos), windows ? kWindowsStyle : kPosixStyle, out, fileStart);
      EXPECT_EQ(code, c.code);
      if (c.code != 0) continue;
      const std::string& expected = windows ? c.windows : c.posix;
      EXPECT_EQ(std::string(out.path, static_cast<size_t>(out.len)), expected);
      // len leaves out the closing NUL, which must still be there for path to work as a C string.
      EXPECT_EQ(out.path[out.len], '\0');
      EXPECT_EQ(fileStart, windows ? c.windowsFile : c.posixFile);
    }
  }
}

// The host's check after each directory component: it sees each directory as
// far as it is laid out, never the file name, and its error stops the layout.
std::string g_seen;
// Gets the path laid out so far and the offset where the newest component starts, so the bytes
// from start to len are that directory alone. It notes the component before judging it, which is
// why BAD itself shows in g_seen; the 5 it returns becomes the result of LayOutDosPath.
int StopAtBad(HostPath& out, int start) {
  std::string component(out.path + start, static_cast<size_t>(out.len - start));
  g_seen += component + "|";
  return component == "BAD" ? 5 : 0;
}

TEST(DosPathLayoutTest, AfterDirectoryHookSeesEachDirectoryAndCanStop) {
  const DosPathStyle style = {'/', false, StopAtBad, false};
  const struct {
    const char* name;
    std::string dos;
    int code;
    std::string seen;
  } cases[] = {
      {"every directory, not the file", "A\\B  \\F", 0, "A|B|"},
      {"a bare name has none", "F", 0, ""},
      {"the error of the hook stops the layout", "A\\BAD\\C\\F", 5, "A|BAD|"},
      {"an empty file name after the directories", "A\\", 3, "A|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // g_seen outlives a row, so without this a row would also hold the directories of the rows
    // before.
    g_seen.clear();
    HostPath out;
    int fileStart = -1;
    EXPECT_EQ(LayOutDosPath(nullptr, T(c.dos), style, out, fileStart), c.code);
    EXPECT_EQ(g_seen, c.seen);
  }
}

}  // namespace

namespace {

// One file by DOS's rules alone, on every host alike.
TEST(DosPathLayoutTest, SameDosFileAsTable) {
  struct {
    const char* name;
    std::string a, b;
    // Not plain equality: NUL, an empty file name and a control byte give false even against the
    // same text. \x80 and \x87 are the two cases of one letter, yet count as two names, since the
    // folding stops at ASCII.
    bool same;
  } cases[] = {
      {"one name", "OUT\\QVLCOL.ANS", "OUT\\QVLCOL.ANS", true},
      {"ASCII case", "out\\qvlcol.ans", "OUT\\QVLCOL.ANS", true},
      {"trailing blanks, empty components and either separator", "OUT   \\\\QVL.ANS   ", "OUT/QVL.ANS", true},
      {"two names", "OUT\\QVLCOL.ANS", "OUT\\QVLPLAIN.ASC", false},
      {"an extension apart", "OUT\\QVL.ANS", "OUT\\QVL.AN", false},
      {"two directories", "OUT\\F", "..\\OUT\\F", false},
      {"the drive letter counts", "C:\\F", "D:\\F", false},
      {"code page 437 is not folded", "\x80.ANS", "\x87.ANS", false},
      {"NUL is no file", "OUT\\NUL", "out\\nul", false},
      {"NUL with an extension", "NUL.ANS", "nul.ans", false},
      {"another device is one", "COM1", "com1", true},
      {"an empty file name names none", "OUT\\", "OUT\\", false},
      {"a control byte names none", "OUT\\A\x01", "OUT\\A\x01", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SameDosFile(T(c.a), T(c.b)), c.same);
    // The answer must not depend on which path comes first.
    EXPECT_EQ(SameDosFile(T(c.b), T(c.a)), c.same);
  }
}

// The name is matched without regard to case and up to its dot, so nul.ans is NUL, while .NUL has
// nothing before the dot. The numbers end at COM4 and LPT3, so COM5 and LPT4 are ordinary names.
TEST(DosPathLayoutTest, DeviceNames) {
  for (const char* name : {"NUL", "nul.ans", "Con", "AUX.X", "prn", "COM1", "com4.txt", "LPT1", "lpt3"})
    EXPECT_NE(DosDeviceNamed(name), nullptr) << name;
  for (const char* name : {"NULL", "NU", "COM5", "COM", "LPT4", "XCON", ".NUL", "CON1", ""})
    EXPECT_EQ(DosDeviceNamed(name), nullptr) << name;
  // The text returned is the device's name in capitals without the extension, not the name passed
  // in.
  EXPECT_STREQ(DosDeviceNamed("nul.txt"), "NUL");
  EXPECT_STREQ(DosDeviceNamed("com2"), "COM2");
}

}  // namespace
