// qvltool as a sysop uses it every day, on the real binary with real files:
// drive files in any case, safe replacement, pledges and payments, the check
// before the night, DOS paths in TOML and the messages of its mistakes.
#include "qvltool/daily_work.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/bulletin_text.h"
#include "support/fixtures.h"
#include "support/host_errors.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The door row of the starter drive's slot 2, "First door" with a cost of $25.
std::string FirstDoorRow(const std::string& status, const std::string& pledged, const std::string& paid) {
  return "  First door" + Blanks(30) + status + "    $25" + pledged + paid + "  \n";
}

const std::string kControlToml =
    "[control]\nbulletin_dir = '.'\ncolour_file = 'QVLCOL.ANS'\nplain_file = 'QVLPLAIN.ASC'\n";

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
    std::string out;  // standard output, or standard error after "qvltool: " (no file named: the slip is the command's)
    std::function<void(std::string& doors)> change;  // what the file must gain
  } cases[] = {
      // clang-format off
      {{"pledge", "2", "30"}, 0, FirstDoorRow(" Collecting  ", "    $30", "     $0"),
       [](std::string& d) { d[438 + 53] = 30; }},
      {{"pay", "2", "25"}, 0, FirstDoorRow(" ?Mailed off?", "    $30", "    $25"),
       [](std::string& d) { d[438 + 55] = 25; }},
      // A door that has gathered amounts is renamed only when told to.
      {{"set", "2", "name=Legend of the Red Dragon", "status=registered"}, 1,
       "slot 2 is First door, with $30 pledged and $25 paid: renamed, they would count for Legend of the Red Dragon; "
       "nothing was changed: a new door goes into a free slot, and --force renames this one all the same\n",
       nullptr},
      {{"set", "2", "name=Legend of the Red Dragon", "status=registered", "--force"}, 0,
       "  Legend of the Red Dragon" + Blanks(16) + " Registered!!    $25    $30    $25  \n",
       [](std::string& d) {
         d.replace(438 + 9, 25, std::string("\x18Legend of the Red Dragon"));
         d[438 + 50] = 3;
       }},
      {{"pledge", "2", "65510"}, 1, "slot 2: pledged would be $65540, more than the $65535 a record holds; nothing was changed\n",
       nullptr},
      {{"pay", "2", "65536"}, 1, "the amount must be a whole number of dollars from 1 to 65535, not '65536'\n", nullptr},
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
      // clang-format on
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
      EXPECT_EQ(result.err, "qvltool: " + c.out);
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

// A directory without a drive: every command that edits, sums or dumps the
// doors says so with both files and the directory, and makes nothing there, not even
// the lock file or the ledger.
TEST_F(DailyWorkTest, NoDriveIsSaidAndNothingIsMade) {
  fs::create_directory(dir_ / "empty");
  const std::string noDrive = "): QVL.CTL and QVL.DAT are both missing; `qvltool init";
  const std::vector<std::vector<std::string>> commands = {
      {"pledge", "2", "5"}, {"pay", "2", "5"}, {"pledge", "2", "5", "--from", "Jo"}, {"set", "2", "name=A"},
      {"pledges"},          {"dump"},          {"dump", "-o", "drive.toml"}};
  for (std::vector<std::string> args : commands) {
    args.push_back("empty");
    SCOPED_TRACE(args[0] + " " + args[1]);
    RunResult result = RunQvltool(dir_.path(), args);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err.rfind("qvltool: there is no drive in empty (", 0), 0u) << result.err;
    const std::string tail = noDrive + " empty` writes a starter drive\n";
    EXPECT_EQ(result.err.substr(result.err.size() - std::min(result.err.size(), tail.size())), tail);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(ListDirectory(dir_ / "empty"), std::vector<std::string>{});
    // In the current directory, named as such.
    args.pop_back();
    RunResult here = RunQvltool(dir_ / "empty", args);
    EXPECT_EQ(here.exitCode, 1);
    EXPECT_EQ(here.err.rfind("qvltool: there is no drive in the current directory (", 0), 0u) << here.err;
    EXPECT_NE(here.err.find(noDrive + "` writes a starter drive\n"), std::string::npos) << here.err;
    EXPECT_EQ(ListDirectory(dir_ / "empty"), std::vector<std::string>{});
  }
}

// The slips a sysop makes on the command line, each refused with a message
// that names it (and no file: the drive is not at fault), exit code 1, and
// every file of the directory as it was, byte for byte.
TEST_F(DailyWorkTest, SlipsAreRefusedAndChangeNothing) {
  // Slot 8 is in the file but has no name: the bulletin does not list it.
  WriteFile(dir_ / "QVL.DAT",
            DoorFile({{"The board itself", 4}, {"First door", 0, 25}, {}, {}, {}, {}, {}, {"", 0, 10}}));
  fs::create_directory(dir_ / "adir");
  WriteFile(dir_ / "empty.ans", "");
  WriteFile(dir_ / "same.toml",
            "[control]\nbulletin_dir = '.'\ncolour_file = 'QVLCOL.ANS'\nplain_file = 'qvlcol.ans'\n");
  const std::string name8 = "name its door first: `qvltool set 8 name=...`\n";
  struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      // clang-format off
      {{"pledge", "8", "5"},
       "qvltool: slot 8 has no name, so the bulletin leaves it out and the pledge would show nowhere; " + name8},
      {{"pay", "8", "5"},
       "qvltool: slot 8 has no name, so the bulletin leaves it out and the payment would show nowhere; " + name8},
      {{"pledge", "2", "0"}, "qvltool: a pledge of $0 adds nothing: give the dollars pledged, 1 to 65535\n"},
      {{"pay", "2", "00"}, "qvltool: a payment of $0 adds nothing: give the dollars paid, 1 to 65535\n"},
      {{"pledge", "2", "five"}, "qvltool: the amount must be a whole number of dollars from 1 to 65535, not 'five'\n"},
      {{"pledge", "2", "5", "6"}, "qvltool: '6' is neither a slot, an amount nor an existing directory\n"},
      {{"set", "2", "cost=5", "6"}, "qvltool: '6' is neither KEY=VALUE nor an existing directory\n"},
      {{"set", "2", "cost=ten"}, "qvltool: cost must be a whole number of dollars from 0 to 65535, not 'ten'\n"},
      {{"set", "2", "pledged=-5"}, "qvltool: pledged must be a whole number of dollars from 0 to 65535, not '-5'\n"},
      {{"set", "2", "paid=12.50"}, "qvltool: paid must be a whole number of dollars from 0 to 65535, not '12.50'\n"},
      {{"set", "2", "cost="}, "qvltool: cost must be a whole number of dollars from 0 to 65535, not ''\n"},
      {{"set", "2", "cost=65536"}, "qvltool: cost must be a whole number of dollars from 0 to 65535, not '65536'\n"},
      {{"set", "2", "name=A", "status=done"},
       "qvltool: status 'done' is none of need_pledges, collecting, mailed_off, registered, evaluating, "
       "pirated_copy\n"},
      {{"set", "2", "cost", "name=A"}, "qvltool: 'cost' is not KEY=VALUE\n"},
      {{"set", "51", "name=A"}, "qvltool: slot must be a number from 1 to 50, not '51'\n"},
      {{"check", "nowhere"}, "qvltool: 'nowhere' is not an existing directory\n"},
      {{"dump", "nowhere"}, "qvltool: 'nowhere' is not an existing directory\n"},
      {{"build", "same.toml", "nowhere"}, "qvltool: 'nowhere' is not an existing directory\n"},
      {{"build", "--force", "same.toml"},
       "same.toml:4: colour_file and plain_file name the same file: the plain bulletin overwrites the colour one; "
       "give each its own name\n"},
      {{"show", "QVL.DAT"},
       "qvltool: QVL.DAT is not a bulletin: a bulletin is text whose lines end in CR LF, with no NUL byte\n"},
      {{"show", "adir"}, "qvltool: adir is a directory, not a bulletin\n"},
      {{"show", "empty.ans"}, "qvltool: empty.ans is empty: there is no bulletin to show\n"},
      {{"show", "missing.ans"}, "qvltool: missing.ans: " + HostErrorText(HostFault::NotFound, FaultOp::OpenInput) + "\n"},
      // clang-format on
  };
  const std::map<std::string, std::string> before = FilesUnder(dir_.path());
  for (const auto& c : cases) {
    std::string command;
    for (const std::string& arg : c.args) command += " " + arg;
    SCOPED_TRACE(command);
    RunResult result = RunQvltool(dir_.path(), c.args);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(FilesUnder(dir_.path()), before);
  }
}

// An edit whose row shows what it did not ask for says so, and why, from the
// rules the bulletin follows: a status the amounts overrule, slot 1's own
// rule, a registered door's cost shown as paid.
TEST_F(DailyWorkTest, WhatTheRowShowsAndWhy) {
  struct {
    std::vector<std::string> args;
    std::string out;
    std::string err;
  } cases[] = {
      // clang-format off
      {{"set", "2", "status=pirated_copy"}, FirstDoorRow(" Need Pledges", "     $0", "     $0"),
       "qvltool: warning: slot 2 shows Need Pledges, not pirated_copy: with a cost above $0 the bulletin derives the "
       "status, and pledged $0 is below the cost of $25; with cost=0 the status set stands\n"},
      {{"set", "2", "pledged=25", "status=need_pledges"}, FirstDoorRow(" Collecting  ", "    $25", "     $0"),
       "qvltool: warning: slot 2 shows Collecting, not need_pledges: with a cost above $0 the bulletin derives the "
       "status, and pledged $25 covers the cost of $25; with cost=0 the status set stands\n"},
      {{"set", "2", "paid=30", "status=evaluating"}, FirstDoorRow(" ?Mailed off?", "    $25", "    $30"),
       "qvltool: warning: slot 2 shows ?Mailed off?, not evaluating: with a cost above $0 the bulletin derives the "
       "status, and paid $30 covers the cost of $25; with cost=0 the status set stands\n"},
      // Asked for and shown: nothing to say.
      {{"set", "2", "status=mailed_off"}, FirstDoorRow(" ?Mailed off?", "    $25", "    $30"), ""},
      {{"set", "2", "cost=0", "status=pirated_copy"},
       "  First door" + Blanks(30) + " PIRATED COPY     $0    $25    $30  \n", ""},
      {{"set", "2", "cost=40", "paid=0", "status=registered"},
       "  First door" + Blanks(30) + " Registered!!    $40    $25    $40  \n",
       "qvltool: note: slot 2 shows $40 paid: a registered door shows its cost as paid, whatever is stored ($0)\n"},
      {{"pay", "2", "5"}, "  First door" + Blanks(30) + " Registered!!    $40    $25    $40  \n",
       "qvltool: note: slot 2 shows $40 paid: a registered door shows its cost as paid, whatever is stored ($5)\n"},
      // Slot 1 with a cost is the board's own door.
      {{"set", "1", "name=Night Owl BBS", "cost=15"},
       "  Night Owl BBS" + Blanks(27) + " Registered!!    $15     $0    $15  \n",
       "qvltool: note: slot 1 shows Registered!!: slot 1 with a cost is the board's own door, registered\n"
       "qvltool: note: slot 1 shows $15 paid: a registered door shows its cost as paid, whatever is stored ($0)\n"},
      {{"set", "1", "status=evaluating"}, "  Night Owl BBS" + Blanks(27) + " Registered!!    $15     $0    $15  \n",
       "qvltool: warning: slot 1 shows Registered!!, not evaluating: with a cost above $0 the bulletin derives the "
       "status, and slot 1 with a cost is the board's own door, registered; with cost=0 the status set stands\n"
       "qvltool: note: slot 1 shows $15 paid: a registered door shows its cost as paid, whatever is stored ($0)\n"},
      {{"pay", "1", "15"}, "  Night Owl BBS" + Blanks(27) + " Registered!!    $15     $0    $15  \n",
       "qvltool: note: slot 1 shows Registered!!: slot 1 with a cost is the board's own door, registered\n"},
      {{"set", "1", "cost=0"}, "  Night Owl BBS" + Blanks(27) + " EVALUATING       $0     $0    $15  \n", ""},
      // clang-format on
  };
  for (const auto& c : cases) {
    std::string command;
    for (const std::string& arg : c.args) command += " " + arg;
    SCOPED_TRACE(command);
    RunResult result = RunQvltool(dir_.path(), c.args);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
  }
}

// Slots of two digits, up to the last, in edits, the row, the TOML and the
// bulletin.
TEST_F(DailyWorkTest, SlotsOfTwoDigits) {
  struct {
    std::vector<std::string> args;
    std::string row;
  } cases[] = {
      {{"set", "10", "name=Ten", "cost=10"}, "  Ten" + Blanks(37) + " Need Pledges    $10     $0     $0  \n"},
      {{"set", "37", "name=Thirty-seven", "cost=37"},
       "  Thirty-seven" + Blanks(28) + " Need Pledges    $37     $0     $0  \n"},
      {{"pledge", "37", "40"}, "  Thirty-seven" + Blanks(28) + " Collecting      $37    $40     $0  \n"},
      {{"set", "050", "name=Fifty", "cost=50"}, "  Fifty" + Blanks(35) + " Need Pledges    $50     $0     $0  \n"},
      {{"pay", "50", "50"}, "  Fifty" + Blanks(35) + " ?Mailed off?    $50     $0    $50  \n"},
      {{"pay", "10", "3"}, "  Ten" + Blanks(37) + " Need Pledges    $10     $0     $3  \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    RunResult result = RunQvltool(dir_.path(), c.args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, c.row);
  }
  std::string doors = ReadFile(dir_ / "QVL.DAT");
  ASSERT_EQ(doors.size(), 50u * 438);
  auto record = [&](int slot) { return doors.substr(static_cast<size_t>(slot - 1) * 438, 438); };
  EXPECT_EQ(record(10), DoorRecordBytes({"Ten", 0, 10, 0, 3}));
  EXPECT_EQ(record(37), DoorRecordBytes({"Thirty-seven", 0, 37, 40, 0}));
  EXPECT_EQ(record(50), DoorRecordBytes({"Fifty", 0, 50, 0, 50}));
  for (int slot : {3, 9, 11, 36, 38, 49}) EXPECT_EQ(record(slot), std::string(438, '\0')) << slot;

  RunResult dump = RunQvltool(dir_.path(), {"dump"});
  for (const char* slot : {"10", "37", "50"})
    EXPECT_NE(dump.out.find(std::string("[[door]]\nslot = ") + slot + "\n"), std::string::npos) << slot;
  // The bulletin's rows in slot order, after the starter drive's two.
  ASSERT_EQ(RunProgram(QuovalenBinary(), dir_.path()).exitCode, 0);
  std::vector<std::string> plain = SplitLines(ReadFile(dir_ / "QVLPLAIN.ASC"));
  ASSERT_EQ(plain.size(), 5u + 5 + 2);
  EXPECT_EQ(plain[7], "  Ten" + Blanks(37) + " Need Pledges    $10     $0     $3  ");
  EXPECT_EQ(plain[8], "  Thirty-seven" + Blanks(28) + " Collecting      $37    $40     $0  ");
  EXPECT_EQ(plain[9], "  Fifty" + Blanks(35) + " ?Mailed off?    $50     $0    $50  ");
}

// Each problem the check knows, made for real: its line and the exit code.
TEST_F(DailyWorkTest, CheckBeforeTheNight) {
  auto control = [&](const std::string& dir, const std::string& colour, const std::string& plain) {
    return [=, this] { WriteFile(dir_ / "QVL.CTL", ControlFile(dir, colour, plain)); };
  };
  // A full door file whose last slot is `last`: the warnings reach slot 50.
  auto lastSlot = [&](const TestDoor& last) {
    std::vector<TestDoor> doors(50);
    doors[0] = {"A"};
    doors[49] = last;
    return [=, this] { WriteFile(dir_ / "QVL.DAT", DoorFile(doors)); };
  };
  const CheckCase cases[] = {
      // clang-format off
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
      {"a control character in slot 50's name", lastSlot({"Y\x1bZ", 0, 0, 0, 0}), 0,
       "warning: slot 50: the name holds control characters, which the bulletin shows as blanks"},
      {"a status above 5 in slot 50", lastSlot({"Z", 6, 0, 0, 0}), 0,
       "warning: slot 50: status 6 has no text, so the row shows none; set a status from need_pledges to pirated_copy"},
      {"a column past 99999",
       [&] { WriteFile(dir_ / "QVL.DAT", DoorFile({{"A", 0, 0, 60000, 0}, {"B", 0, 0, 60000, 0}})); }, 0,
       "warning: the pledged column sums to $120000, which the totals line shows in thousands: $120K"},
      // clang-format on
  };
  for (const CheckCase& c : cases) ExpectCheck(c);
}

// The whole report of a check: each problem once, the count of those to mend,
// a drive whose bulletins go to the root, every column sum past 99999 (paid
// as the rows show it).
// The run looks for a journal only under the drive's lock, which a drive
// without a lock file does not give it: check says what the run then does.
TEST_F(DailyWorkTest, CheckOfAJournalSaysWhatTheRunDoesWithAndWithoutTheLockFile) {
  WriteFile(dir_ / "QVL.JNL", "not a journal\n");
  ASSERT_TRUE(fs::exists(dir_ / "QVL.LCK"));
  const std::string journal =
      "QVL.JNL was never finished (it is not a journal of this qvltool's format (an older qvltool's, or another "
      "file)), so nothing was replaced by it (if an older qvltool was stopped while it replaced both files, see that "
      "QVL.CTL and QVL.DAT go together: `qvltool dump`, then `qvltool build --force`): the next edit (`qvltool "
      "pledge`, `set`, `build`, or a door's pledge) sets it aside as QVL.BAD.xxxxxx before it changes anything, and "
      "until then quovalen does not run";
  RunResult check = RunQvltool(dir_.path(), {"check"});
  EXPECT_EQ(check.exitCode, 1);
  EXPECT_EQ(check.out, "error: " + journal + "\nquovalen would stop or do harm in .: 1 problem to mend first\n");
  RunResult run = RunProgram(QuovalenBinary(), dir_.path());
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_EQ(run.out, "Runtime error 005 at 00E1:0041.\r\n");

  fs::remove(dir_ / "QVL.LCK");
  check = RunQvltool(dir_.path(), {"check"});
  EXPECT_EQ(check.exitCode, 0);
  EXPECT_EQ(check.out, "warning: " + journal +
                           "; here, though, the drive has no QVL.LCK, so quovalen takes no lock and goes through "
                           "without looking at QVL.JNL\nquovalen would go through in .\n");
  run = RunProgram(QuovalenBinary(), dir_.path());
  EXPECT_EQ(run.exitCode, 0) << run.out;
}

TEST_F(DailyWorkTest, CheckReportsEachProblemOnce) {
  const std::string mend1 = "quovalen would stop or do harm in .: 1 problem to mend first\n";
  const std::string through = "quovalen would go through in .\n";
  // The root, as the board's own user sees it: root may write there.
  const std::string root = MayWriteTheRoot() ? through
                                             : "error: bulletin_dir / is not writable for this user: quovalen stops "
                                               "with error 5\n" +
                                                   mend1;
  const std::string thousands = ", which the totals line shows in thousands: ";
  struct {
    const char* name;
    std::string control;
    std::string doors;  // empty: the starter drive's
    std::string out;
  } cases[] = {
      // clang-format off
      {"both bulletins in one missing directory", ControlFile("NOSUCH", "C.ANS", "P.ASC"), "",
       "error: bulletin_dir NOSUCH does not exist: quovalen stops with error 3; create it\n" + mend1},
      {"a missing directory below a missing one", ControlFile("NOSUCH\\SUB", "C.ANS", "P.ASC"), "",
       "error: bulletin_dir " + HostPathText("NOSUCH/SUB") + " does not exist: quovalen stops with error 3; create it\n" + mend1},
      {"NUL and a file in one missing directory", ControlFile("NOSUCH", "NUL", "P.ASC"), "",
       "error: bulletin_dir NOSUCH does not exist: quovalen stops with error 3; create it\n" + mend1},
      {"two devices below a missing directory", ControlFile("NOSUCH\\SUB\\", "NUL", "COM1"), "",
       "error: bulletin_dir " + HostPathText("NOSUCH/SUB") + " does not exist: quovalen stops with error 3; create it\n" + mend1},
      {"the root", ControlFile("C:\\", "QVLCOL.ANS", "QVLPLAIN.ASC"), "", root},
      {"the root without its drive", ControlFile("\\", "NUL", "NUL"), "", through},
      {"one name in two cases", ControlFile(".", "SAME.TXT", "same.txt"), "",
       "error: colour_file and plain_file name the same file: the plain bulletin overwrites the colour one; give "
       "each its own name\n" + mend1},
      {"one name, once after an empty component", ControlFile(".", "SAME.TXT", "\\SAME.TXT"), "",
       "error: colour_file and plain_file name the same file: the plain bulletin overwrites the colour one; give "
       "each its own name\n" + mend1},
      {"one name in two directories", ControlFile(".", "SAME.TXT", "SUB\\SAME.TXT"), "", through},
      {"every column past 99999", ControlFile(".", "C.ANS", "P.ASC"),
       DoorFile({{"Board", 0, 60000, 0, 0}, {"B", 0, 60000, 0, 60000}, {"C", 0, 0, 50000, 0}, {"D", 0, 0, 50000, 0}}),
       "warning: the cost column sums to $120000" + thousands + "$120K\n" +
           "warning: the pledged column sums to $100000" + thousands + "$100K\n" +
           "warning: the paid column sums to $120000" + thousands + "$120K\n" + through},
      // clang-format on
  };
  std::filesystem::create_directory(dir_ / "SUB");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir_ / "QVL.CTL", c.control);
    if (!c.doors.empty()) WriteFile(dir_ / "QVL.DAT", c.doors);
    RunResult result = RunQvltool(dir_.path(), {"check"});
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.exitCode, c.out.ends_with(through) ? 0 : 1);
    EXPECT_EQ(result.err, "");
  }
}

// Every warning of dump, on standard error, whole: what quovalen would read
// otherwise than stored or stop on, and the problems of check, which leave
// the sizes to dump's own.
TEST_F(DailyWorkTest, EveryWarningOfDump) {
  // Full fields, so that what the long lengths take is all the names' own.
  std::string longLengths = ControlFile(".", "QVLCOLOR.ANS", "QVLPLAIN.ASC");
  PutCountedLength(longLengths, 150, 13);
  std::string longName = DoorRecordBytes({std::string(40, 'N')});
  PutCountedLength(longName, 9, 255);
  const std::string stops = ": quovalen stops on it with error 100\n";
  struct {
    const char* name;
    std::string control, doors;
    std::string err;
  } cases[] = {
      // clang-format off
      {"a short control file", std::string(100, '\0'), DoorFile({{"A"}}),
       "qvltool: warning: QVL.CTL is 100 bytes, less than one record" + stops},
      {"lengths above their widths", longLengths, DoorRecordBytes({"A"}) + longName,
       "qvltool: warning: QVL.CTL colour_file: length 13 is more than its width; shown as quovalen reads it, 12 "
       "characters\n"
       "qvltool: warning: QVL.DAT slot 2 name: length 255 is more than its width; shown as quovalen reads it, 40 "
       "characters\n"},
      {"an empty door file", ControlFile(".", "C.ANS", "P.ASC"), "", "qvltool: warning: QVL.DAT is empty" + stops},
      {"a door file ending inside a record", ControlFile(".", "C.ANS", "P.ASC"), DoorFile({{"A"}, {"B"}}) + "xy",
       "qvltool: warning: QVL.DAT ends inside record 3" + stops},
      {"more than 50 records", ControlFile(".", "C.ANS", "P.ASC"), DoorFile(std::vector<TestDoor>(52, TestDoor{"A"})),
       "qvltool: warning: QVL.DAT holds more than 50 records: quovalen reads only the first 50\n"},
      {"the problems of check", ControlFile("NOSUCH", "C.ANS", "P.ASC"),
       DoorFile({{"A\x1b" "B", 9}, {"C", 0, 60000, 60000}, {"D", 0, 60000}}),
       "qvltool: warning: bulletin_dir NOSUCH does not exist: quovalen stops with error 3; create it\n"
       "qvltool: warning: slot 1: the name holds control characters, which the bulletin shows as blanks\n"
       "qvltool: warning: slot 1: status 9 has no text, so the row shows none; set a status from need_pledges to "
       "pirated_copy\n"
       "qvltool: warning: the cost column sums to $120000, which the totals line shows in thousands: $120K\n"},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir_ / "QVL.CTL", c.control);
    WriteFile(dir_ / "QVL.DAT", c.doors);
    RunResult result = RunQvltool(dir_.path(), {"dump"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out.rfind("# A pledge drive", 0), 0u);
  }
}

// A build over a drive names each door field that holds data and that the
// document leaves out, and what the build makes of it.
TEST_F(DailyWorkTest, BuildNamesEachDroppedDoorField) {
  std::string second = DoorRecordBytes({"First door", 1, 25, 30, 0});
  PutCounted(second, 83, 70, "Sysop's note");
  second[57] = '\x01';
  second[82] = '\xff';
  WriteFile(dir_ / "QVL.DAT", DoorRecordBytes({"The board itself", 4}) + second + std::string(100, 'x'));
  WriteFile(dir_ / "drive.toml", kControlToml +
                                     "[[door]]\nslot = 1\nname = 'The board itself'\nstatus = 'evaluating'\n"
                                     "[[door]]\nslot = 2\nname = 'First door'\npledged = 30\n");
  RunResult result = RunQvltool(dir_.path(), {"build", "--force", "drive.toml"});
  EXPECT_EQ(result.exitCode, 0);
  const std::string leaves = ", which the document leaves out: the build ";
  EXPECT_EQ(result.err, "qvltool: warning: QVL.DAT slot 2 text_83 holds \"Sysop's note\"" + leaves + "empties it\n" +
                            "qvltool: warning: QVL.DAT slot 2 bytes_57 holds 01" + std::string(48, '0') + "ff" +
                            leaves + "zeroes it\n" + "qvltool: warning: QVL.DAT slot 2 status is 1" + leaves +
                            "makes it 0\n" + "qvltool: warning: QVL.DAT slot 2 cost is 25" + leaves + "makes it 0\n" +
                            "qvltool: warning: QVL.DAT ends in part of a record, which the build "
                            "drops\n");
  EXPECT_EQ(ReadFile(dir_ / "QVL.DAT"),
            DoorRecordBytes({"The board itself", 4}) + DoorRecordBytes({"First door", 0, 0, 30, 0}));
}

// A DOS path goes between single quotes in TOML, in and out, and a double
// quoted one is caught with a hint.
TEST_F(DailyWorkTest, DosPathsInToml) {
  fs::create_directories(dir_ / "BBS/GEN");
  Build(
      "[control]\nbulletin_dir = 'BBS\\GEN'\ncolour_file = 'C.ANS'\nplain_file = 'P.ASC'\n[[door]]\nslot = 1\n"
      "name = 'A'\n");
  std::string control = ReadFile(dir_ / "QVL.CTL");
  EXPECT_EQ(control.substr(109, 8),
            "\x07"
            "BBS\\GEN");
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

// Standard output that cannot be written is the command's failure, said last,
// after the warnings it gave on its way.
TEST_F(DailyWorkTest, OutputThatCannotBeWrittenIsSaidLast) {
  WriteFile(dir_ / "b.ans", "A\r\n");
  // Entered without --from, the pledge is in QVL.DAT only.
  ASSERT_EQ(RunQvltool(dir_.path(), {"pledge", "2", "5"}).exitCode, 0);
  const std::string cannot = "qvltool: cannot write standard output\n";
  struct {
    std::vector<std::string> args;
    int code;
    std::string err;
  } cases[] = {
      // clang-format off
      {{"pledges", "--csv"}, 1,
       "qvltool: warning: slot 2 (First door): pledged $5 in QVL.DAT, $0 in the ledger: $5 more in QVL.DAT, as "
       "amounts entered without --from (and those set with `qvltool set` or `build`) are in QVL.DAT only\n" +
           cannot},
      {{"pledges"}, 1, cannot},
      {{"dump"}, 1, cannot},
      {{"show", "b.ans"}, 1, cannot},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    RunOptions options;
    options.args = c.args;
    options.closeStdout = true;
    RunResult result = RunProgram(QvltoolBinary(), dir_.path(), options);
    EXPECT_EQ(result.exitCode, c.code);
    EXPECT_EQ(result.err, c.err);
  }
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
      // clang-format off
      {{"render", "adir", "-o", "a.png"}, 1, "qvltool: adir is a directory, not a bulletin\n"},
      {{"render", "empty.ans", "-o", "a.png"}, 1, "qvltool: empty.ans is empty: there is no bulletin to render\n"},
      {{"render", "QVL.DAT", "-o", "a.png"}, 1,
       "qvltool: QVL.DAT is not a bulletin: a bulletin is text whose lines end in CR LF, with no NUL byte\n"},
      {{"render", "bulletin.ans", "-o", "nowhere/a.png"}, 1,
       "qvltool: nowhere/a.png: cannot create a temporary file beside it: No such file or directory\n"},
      {{"frobnicate"}, 2,
       "qvltool: unknown subcommand 'frobnicate'; the subcommands are init, dump, build, pledge, pay, set, pledges, check, show, "
       "render (qvltool --help tells more)\n"},
      // clang-format on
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
