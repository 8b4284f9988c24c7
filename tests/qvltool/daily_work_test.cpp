// qvltool as a sysop uses it every day, on the real binary with real files:
// drive files in any case, safe replacement, pledges and payments, the check
// before the night, DOS paths in TOML and the messages of its mistakes.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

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

class DailyWorkTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(RunQvltool(dir_.path(), {"init"}).exitCode, 0); }

  // Replaces the drive with one built from `toml`.
  void Build(const std::string& toml) {
    WriteFile(dir_ / "new.toml", toml);
    RunResult built = RunQvltool(dir_.path(), {"build", "--force", "new.toml"});
    ASSERT_EQ(built.exitCode, 0) << built.err;
    fs::remove(dir_ / "new.toml");
  }

  TempDir dir_;
};

// The drive's files in lower case are the drive's files for every subcommand:
// read, refused, replaced under their own names, never beside them.
TEST_F(DailyWorkTest, LowerCaseDriveFilesForEverySubcommand) {
  fs::rename(dir_ / "QVL.CTL", dir_ / "qvl.ctl");
  fs::rename(dir_ / "QVL.DAT", dir_ / "qvl.dat");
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
  RunResult fresh = RunQvltool(dir_.path(), {"init", "new/drive"});
  EXPECT_EQ(fresh.exitCode, 0) << fresh.err;
  EXPECT_EQ(fresh.out,
            "wrote a starter drive: new/drive/QVL.CTL and new/drive/QVL.DAT\n"
            "next: `qvltool dump new/drive -o drive.toml`, edit drive.toml, then `qvltool build --force drive.toml "
            "new/drive`; `qvltool check new/drive` before the nightly run\n");

  std::string control = ReadFile(dir_ / "QVL.CTL"), doors = ReadFile(dir_ / "QVL.DAT");
  WriteFile(dir_ / "drive.toml", kControlToml + "[[door]]\nslot = 1\nname = 'A'\n");
  RunResult refused = RunQvltool(dir_.path(), {"build", "drive.toml"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(ReadFile(dir_ / "QVL.CTL"), control);
  EXPECT_EQ(ReadFile(dir_ / "QVL.DAT"), doors);

  // The board runs as its own user: the files are its, mode 664.
  uid_t owner = geteuid();
  gid_t group = getegid();
  if (geteuid() == 0) {
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    owner = nobody->pw_uid;
    group = nobody->pw_gid;
  }
  for (const char* name : {"QVL.CTL", "QVL.DAT"}) {
    ASSERT_EQ(chown((dir_ / name).c_str(), owner, group), 0);
    ASSERT_EQ(chmod((dir_ / name).c_str(), 0664), 0);
  }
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
  for (const char* name : {"QVL.CTL", "QVL.DAT"}) {
    SCOPED_TRACE(name);
    struct stat st;
    ASSERT_EQ(stat((dir_ / name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_EQ(st.st_gid, group);
  }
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
  struct {
    const char* name;
    std::function<void()> setUp;
    int code;
    std::string line;
  } cases[] = {
      {"QVL.CTL missing", [&] { fs::remove(dir_ / "QVL.CTL"); }, 1,
       "error: QVL.CTL is missing: quovalen stops with error 2; `qvltool init` writes a starter drive"},
      {"QVL.CTL short", [&] { WriteFile(dir_ / "QVL.CTL", std::string(100, '\0')); }, 1,
       "error: QVL.CTL is 100 bytes, less than its record of 486: quovalen stops with error 100; rebuild it with "
       "qvltool build"},
      {"QVL.DAT empty", [&] { WriteFile(dir_ / "QVL.DAT", ""); }, 1,
       "error: QVL.DAT is empty: quovalen stops with error 100; `qvltool set 1 name=...` adds a door"},
      {"QVL.DAT ends inside a record", [&] { WriteFile(dir_ / "QVL.DAT", std::string(500, '\0')); }, 1,
       "error: QVL.DAT ends inside record 2: quovalen stops with error 100; rebuild it with qvltool dump and build"},
      {"QVL.DAT without a write bit", [&] { chmod((dir_ / "QVL.DAT").c_str(), 0444); }, 1,
       "error: QVL.DAT has no write bit, DOS's read-only mark: quovalen stops with error 5; chmod u+w QVL.DAT"},
      {"QVL.DAT a FIFO",
       [&] {
         fs::remove(dir_ / "QVL.DAT");
         mkfifo((dir_ / "QVL.DAT").c_str(), 0666);
       },
       1, "error: QVL.DAT is not a regular file: quovalen refuses it with error 5; put the drive's file there"},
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
      {"a DOS device", control(".", "COM1", "P.ASC"), 1,
       "error: colour_file COM1 is a DOS device that is not attached here: quovalen stops with error 152; NUL does "
       "without the bulletin"},
      {"a read-only bulletin",
       [&] {
         WriteFile(dir_ / "QVLCOL.ANS", "old");
         chmod((dir_ / "QVLCOL.ANS").c_str(), 0444);
       },
       1, "error: ./QVLCOL.ANS has no write bit: quovalen stops with error 5; chmod u+w ./QVLCOL.ANS"},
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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (auto& entry : fs::directory_iterator(dir_.path())) fs::remove_all(entry.path());
    ASSERT_EQ(RunQvltool(dir_.path(), {"init"}).exitCode, 0);
    c.setUp();
    RunResult result = RunQvltool(dir_.path(), {"check"});
    EXPECT_EQ(result.exitCode, c.code);
    EXPECT_NE(result.out.find(c.line + "\n"), std::string::npos) << result.out;
    // What the check foresees is what quovalen does.
    RunResult run = RunProgram(QuovalenBinary(), dir_.path());
    if (c.code == 0) {
      EXPECT_EQ(run.exitCode, 0) << run.out;
    } else if (std::string(c.name) != "both bulletins one file") {
      EXPECT_NE(run.exitCode, 0);
    }
  }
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
       "qvltool: unknown subcommand 'frobnicate'; the subcommands are init, dump, build, pledge, pay, set, pledges, check, show, "
       "render (qvltool --help tells more)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    RunResult result = RunQvltool(dir_.path(), c.args);
    EXPECT_EQ(result.exitCode, c.code);
    EXPECT_EQ(result.err, c.err);
    EXPECT_FALSE(FileExists(dir_ / "a.png"));
  }
  RunResult help = RunQvltool(dir_.path(), {"render", "--help"});
  EXPECT_EQ(help.out.rfind("a bulletin as a PNG picture of 80 columns\nUsage: qvltool render [OPTIONS] FILE\n", 0), 0u)
      << help.out;
  EXPECT_NE(help.out.find("FILE"), std::string::npos);
  EXPECT_EQ(help.out.find(QVLTOOL_BINARY), std::string::npos);
}

}  // namespace
