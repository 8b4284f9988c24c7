// qvltool as a sysop uses it every day, on the real binary with real files:
// drive files in any case, safe replacement, pledges and payments, the check
// before the night, DOS paths in TOML and the messages of its mistakes.
#include "qvltool/daily_work.h"

#include <gtest/gtest.h>

#include <cctype>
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

// The door row of the starter drive's slot 2, "First door" with a cost of $25.
std::string FirstDoorRow(const std::string& status, const std::string& pledged, const std::string& paid) {
  return "  First door" + Blanks(30) + status + "    $25" + pledged + paid + "  \n";
}

const std::string kControlToml = "[control]\nbulletin_dir = '.'\ncolour_file = 'QVLCOL.ANS'\nplain_file = 'QVLPLAIN.ASC'\n";

// The drive's files in lower case are the drive's files for every subcommand:
// read, refused, replaced under their own names, never beside them.
TEST_F(DailyWorkTest, LowerCaseDriveFilesForEverySubcommand) {
  // Through another name: a case-blind host takes a rename to the same name in
  // another case as no change.
  for (const char* name : {"QVL.CTL", "QVL.DAT"}) {
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    fs::rename(dir_ / name, dir_ / "renamed");
    fs::rename(dir_ / "renamed", dir_ / lower);
  }
  ASSERT_EQ(RunQvltool(dir_.path(), {"dump", ".", "-o", "drive.toml"}).exitCode, 0);
  struct {
    std::vector<std::string> args;
    int code;
    std::string out;  // how standard output or standard error begins
  } cases[] = {
      {{"init"}, 1, "qvltool: qvl.ctl exists; `qvltool init --force` replaces it"},
      {{"build", "drive.toml"}, 1, "qvltool: qvl.ctl exists; `qvltool build --force` replaces it"},
      {{"build", "--force", "drive.toml"}, 0, ""},
      {{"dump"}, 0, "# A pledge drive"},
      {{"pledge", "2", "10"}, 0, FirstDoorRow(" Need Pledges", "    $10", "     $0")},
      {{"pay", "2", "5"}, 0, FirstDoorRow(" Need Pledges", "    $10", "     $5")},
      {{"set", "2", "pledged=30"}, 0, FirstDoorRow(" Collecting  ", "    $30", "     $5")},
      {{"check"}, 0, "quovalen would go through in .\n"},
      {{"init", "--force"}, 0, "wrote a starter drive: qvl.ctl and qvl.dat\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    RunResult result = RunQvltool(dir_.path(), c.args);
    EXPECT_EQ(result.exitCode, c.code) << result.err;
    std::string shown = c.code == 0 ? result.out : result.err;
    EXPECT_EQ(shown.substr(0, c.out.size()), c.out);
    EXPECT_EQ(ListDirectory(dir_.path()), (std::vector<std::string>{"QVL.LCK", "drive.toml", "qvl.ctl", "qvl.dat"}));
  }
}

// init makes the directory it is given; build over a drive wants --force; a
// replaced file keeps its mode, owner and group; left-out data is named.
TEST_F(DailyWorkTest, ReplacingADrive) {
  ASSERT_EQ(RunQvltool(dir_.path(), {"init", "new/drive"}).exitCode, 0);
  std::string control = ReadFile(dir_ / "QVL.CTL"), doors = ReadFile(dir_ / "QVL.DAT");
  WriteFile(dir_ / "drive.toml", kControlToml + "[[door]]\nslot = 1\nname = 'A'\n");
  RunResult refused = RunQvltool(dir_.path(), {"build", "drive.toml"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(ReadFile(dir_ / "QVL.CTL"), control);
  EXPECT_EQ(ReadFile(dir_ / "QVL.DAT"), doors);

  // A field the document leaves out that holds data in the old file.
  std::string withText = ControlFile(".", "QVLCOL.ANS", "QVLPLAIN.ASC");
  PutCounted(withText, 62, 40, "Sysop's note");
  WriteFile(dir_ / "QVL.CTL", withText);
  RunResult forced = RunQvltool(dir_.path(), {"build", "--force", "drive.toml"});
  EXPECT_EQ(forced.exitCode, 0);
  EXPECT_EQ(forced.err,
            "qvltool: warning: QVL.CTL text_62 holds \"Sysop's note\", which the document leaves out: the build "
            "empties it\n"
            "qvltool: warning: QVL.DAT slot 1 status is 4, which the document leaves out: the build makes it 0\n"
            "qvltool: warning: QVL.DAT slot 2 holds a door that the document leaves out: the build blanks it\n");
  EXPECT_EQ(ReadFile(dir_ / "QVL.DAT"), DoorFile({{"A", 0, 0, 0, 0}}));
  EXPECT_EQ(ListDirectory(dir_.path()),
            (std::vector<std::string>{"QVL.CTL", "QVL.DAT", "QVL.LCK", "drive.toml", "new"}));
}

// A pledge, a payment, a field set: the row as the bulletin will show it, and
// nothing else of the file changed; what cannot be leaves the file as it was.
TEST_F(DailyWorkTest, PledgesPaymentsAndFields) {
  struct {
    std::vector<std::string> args;
    int code;
    std::string out;  // standard output, or standard error after "qvltool: QVL.DAT: "
    std::function<void(std::string& doors)> change;  // what the file must gain
  } cases[] = {
      {{"pledge", "2", "30"}, 0, FirstDoorRow(" Collecting  ", "    $30", "     $0"),
       [](std::string& d) { d[438 + 53] = 30; }},
      {{"pay", "2", "25"}, 0, FirstDoorRow(" ?Mailed off?", "    $30", "    $25"),
       [](std::string& d) { d[438 + 55] = 25; }},
      {{"set", "2", "name=Legend of the Red Dragon", "status=registered"}, 0,
       "  Legend of the Red Dragon" + Blanks(16) + " Registered!!    $25    $30    $25  \n",
       [](std::string& d) {
         d.replace(438 + 9, 25, std::string("\x18Legend of the Red Dragon"));
         d[438 + 50] = 3;
       }},
      {{"pledge", "2", "65510"}, 1, "slot 2: pledged would be $65540, more than the $65535 a record holds; nothing was changed\n",
       nullptr},
      {{"pay", "2", "65536"}, 1, "the amount must be a whole number of dollars from 0 to 65535, not '65536'\n", nullptr},
      {{"pledge", "3", "5"}, 1, "slot 3 is past the end of QVL.DAT (2 records); `qvltool set 3 name=...` adds it\n",
       nullptr},
      {{"set", "2", "colour=red"}, 1, "unknown field 'colour': name, status, cost, pledged or paid\n", nullptr},
      {{"set", "2", "name=Caf\u00e9 \u20ac"}, 1, "name: the character \u20ac (U+20AC) in column 6 is not in code page 437\n",
       nullptr},
      {{"set", "5", "name=Trade Wars", "cost=40"}, 0, "  Trade Wars" + Blanks(30) + " Need Pledges    $40     $0     $0  \n",
       [](std::string& d) {
         d.resize(5 * 438, '\0');
         d.replace(4 * 438 + 9, 11, std::string("\x0aTrade Wars"));
         d[4 * 438 + 51] = 40;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[2]);
    std::string before = ReadFile(dir_ / "QVL.DAT");
    RunResult result = RunQvltool(dir_.path(), c.args);
    EXPECT_EQ(result.exitCode, c.code);
    if (c.code == 0) {
      EXPECT_EQ(result.out, c.out);
      std::string expected = before;
      c.change(expected);
      EXPECT_EQ(ReadFile(dir_ / "QVL.DAT"), expected);
    } else {
      EXPECT_EQ(result.err, "qvltool: QVL.DAT: " + c.out);
      EXPECT_EQ(ReadFile(dir_ / "QVL.DAT"), before);
    }
  }
  for (const char* slot : {"0", "51", "x"}) {
    SCOPED_TRACE(slot);
    RunResult result = RunQvltool(dir_.path(), {"pledge", slot, "5"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, std::string("qvltool: slot must be a number from 1 to 50, not '") + slot + "'\n");
  }
}

// Each problem the check knows, made for real: its line and the exit code.
TEST_F(DailyWorkTest, CheckBeforeTheNight) {
  auto control = [&](const std::string& dir, const std::string& colour, const std::string& plain) {
    return [=, this] { WriteFile(dir_ / "QVL.CTL", ControlFile(dir, colour, plain)); };
  };
  const CheckCase cases[] = {
      {"QVL.CTL missing", [&] { fs::remove(dir_ / "QVL.CTL"); }, 1,
       "error: QVL.CTL is missing: quovalen stops with error 2; `qvltool init` writes a starter drive"},
      {"QVL.CTL short", [&] { WriteFile(dir_ / "QVL.CTL", std::string(100, '\0')); }, 1,
       "error: QVL.CTL is 100 bytes, less than its record of 486: quovalen stops with error 100; rebuild it with "
       "qvltool build"},
      {"QVL.DAT empty", [&] { WriteFile(dir_ / "QVL.DAT", ""); }, 1,
       "error: QVL.DAT is empty: quovalen stops with error 100; `qvltool set 1 name=...` adds a door"},
      {"QVL.DAT ends inside a record", [&] { WriteFile(dir_ / "QVL.DAT", std::string(500, '\0')); }, 1,
       "error: QVL.DAT ends inside record 2: quovalen stops with error 100; rebuild it with qvltool dump and build"},
      {"bulletin directory missing", control("NOSUCH", "C.ANS", "P.ASC"), 1,
       "error: bulletin_dir NOSUCH does not exist: quovalen stops with error 3; create it"},
      {"bulletin directory a file", control("QVL.DAT", "C.ANS", "P.ASC"), 1,
       "error: bulletin_dir QVL.DAT is not a directory: quovalen stops with error 3"},
      {"empty colour name", control(".", "", "P.ASC"), 1,
       "error: colour_file is empty: quovalen stops with error 3; give a file name, or NUL to do without it"},
      {"a control character in a name", control(".", "C\x1b.ANS", "P.ASC"), 1,
       "error: colour_file or bulletin_dir holds a control character: quovalen stops with error 3"},
      {"a bulletin named QVL.DAT", control(".", "C.ANS", "qvl.dat"), 1,
       "error: plain_file .\\qvl.dat is QVL.DAT itself: quovalen refuses it with error 5; give the bulletin a name of "
       "its own"},
      {"both bulletins one file", control(".", "SAME.TXT", "same.txt"), 1,
       "error: colour_file and plain_file name the same file: the plain bulletin overwrites the colour one; give each "
       "its own name"},
      {"NUL does without a bulletin", control(".", "NUL", "P.ASC"), 0, "quovalen would go through in ."},
      {"a control character in a door name",
       [&] { WriteFile(dir_ / "QVL.DAT", DoorFile({{"A\x07" "B", 0, 0, 0, 0}})); }, 0,
       "warning: slot 1: the name holds control characters, which the bulletin shows as blanks"},
      {"a status above 5", [&] { WriteFile(dir_ / "QVL.DAT", DoorFile({{"A", 9, 0, 0, 0}})); }, 0,
       "warning: slot 1: status 9 has no text, so the row shows none; set a status from need_pledges to pirated_copy"},
      {"a column past 99999",
       [&] { WriteFile(dir_ / "QVL.DAT", DoorFile({{"A", 0, 0, 60000, 0}, {"B", 0, 0, 60000, 0}})); }, 0,
       "warning: the pledged column sums to $120000, which the totals line shows in thousands: $120K"},
  };
  for (const CheckCase& c : cases) ExpectCheck(c);
}

// A DOS path goes between single quotes in TOML, in and out, and a double
// quoted one is caught with a hint.
TEST_F(DailyWorkTest, DosPathsInToml) {
  fs::create_directories(dir_ / "BBS/GEN");
  Build("[control]\nbulletin_dir = 'BBS\\GEN'\ncolour_file = 'C.ANS'\nplain_file = 'P.ASC'\n[[door]]\nslot = 1\n"
        "name = 'A'\n");
  std::string control = ReadFile(dir_ / "QVL.CTL");
  EXPECT_EQ(control.substr(109, 8), "\x07" "BBS\\GEN");
  RunResult dump = RunQvltool(dir_.path(), {"dump"});
  EXPECT_NE(dump.out.find("bulletin_dir = 'BBS\\GEN'\n"), std::string::npos) << dump.out;
  WriteFile(dir_ / "again.toml", dump.out);
  ASSERT_EQ(RunQvltool(dir_.path(), {"build", "--force", "again.toml"}).exitCode, 0);
  EXPECT_EQ(ReadFile(dir_ / "QVL.CTL"), control);

  WriteFile(dir_ / "quoted.toml", "[control]\nbulletin_dir = \"C:\\BBS\\GEN\"\n");
  RunResult quoted = RunQvltool(dir_.path(), {"build", "--force", "quoted.toml"});
  EXPECT_EQ(quoted.exitCode, 1);
  EXPECT_EQ(quoted.err,
            "quoted.toml:2: Error while parsing string: unknown escape sequence '\\B'; use single quotes for a DOS "
            "path: 'C:\\BBS\\GEN'\n");
}

// show writes the bulletin's characters in UTF-8 and its colour sequences,
// and the reset after it, the same bytes on every host when redirected.
TEST_F(DailyWorkTest, ShowWritesTheBulletinInUtf8) {
  WriteFile(dir_ / "b.ans", "\x1b[1;34m\xc4\xb3 A\x1b[0m\r\n\xfe\r\n");
  RunResult shown = RunQvltool(dir_.path(), {"show", "b.ans"});
  EXPECT_EQ(shown.exitCode, 0) << shown.err;
  EXPECT_EQ(shown.out, "\x1b[1;34m\u2500\u2502 A\x1b[0m\r\n\u25a0\r\n\x1b[0m");
  RunResult plain = RunQvltool(dir_.path(), {"show", "b.ans", "--plain"});
  EXPECT_EQ(plain.out, "\u2500\u2502 A\r\n\u25a0\r\n");
}

// The mistakes a person makes, each said in words they understand.
TEST_F(DailyWorkTest, MessagesOfMistakes) {
  fs::create_directory(dir_ / "adir");
  WriteFile(dir_ / "empty.ans", "");
  WriteFile(dir_ / "bulletin.ans", "\x1b[1;34mA\r\n");
  struct {
    std::vector<std::string> args;
    int code;
    std::string err;
  } cases[] = {
      {{"render", "adir", "-o", "a.png"}, 1, "qvltool: adir is a directory, not a bulletin\n"},
      {{"render", "empty.ans", "-o", "a.png"}, 1, "qvltool: empty.ans is empty: there is no bulletin to render\n"},
      {{"render", "QVL.DAT", "-o", "a.png"}, 1,
       "qvltool: QVL.DAT is not a bulletin: a bulletin is text whose lines end in CR LF, with no NUL byte\n"},
      {{"render", "bulletin.ans", "-o", "nowhere/a.png"}, 1,
       "qvltool: nowhere/a.png: cannot create a temporary file beside it: No such file or directory\n"},
      {{"frobnicate"}, 2,
       "qvltool: unknown subcommand 'frobnicate'; the subcommands are init, dump, build, pledge, pay, set, check, show, "
       "render (qvltool --help tells more)\n"},
  };
  // Where render cannot draw, it says that one line first, whatever the bulletin.
  const std::string unavailable = RenderUnavailable();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    RunResult result = RunQvltool(dir_.path(), c.args);
    EXPECT_EQ(result.exitCode, c.code);
    EXPECT_EQ(result.err, c.args[0] == "render" && !unavailable.empty() ? unavailable : c.err);
    EXPECT_FALSE(FileExists(dir_ / "a.png"));
  }
  RunResult help = RunQvltool(dir_.path(), {"render", "--help"});
  EXPECT_EQ(help.out.rfind("a bulletin as a PNG picture of 80 columns\nUsage: qvltool render [OPTIONS] FILE\n", 0), 0u)
      << help.out;
  EXPECT_NE(help.out.find("FILE"), std::string::npos);
  EXPECT_EQ(help.out.find(QVLTOOL_BINARY), std::string::npos);
}

}  // namespace
