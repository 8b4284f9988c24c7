// The real program, run in a scratch directory with real files: every byte of
// both bulletins, the console, the report and the exit code. Every host runs
// these; what only one host can make is in its own file beside this one.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/tool_files.h"
#include "support/bulletin_text.h"
#include "support/drive.h"
#include "support/fixtures.h"
#include "support/report.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Puts a control file and a door file into the scratch directory, runs the program there, and
// compares what it leaves behind with text built by hand or by the support helpers. A run that
// succeeds exits with 0, prints nothing on standard output and puts one console line per bulletin
// on standard error; a run that fails goes to ExpectStop with its DOS number and location. The
// inputs, and any obstacle, have to be in place before Run, and a snapshot of the inputs is taken
// after the last change the test itself makes to them.
const std::string kCrLf = "\r\n";
const std::string kShortRule = ShortRule();
// The colour line comes first because the colour bulletin is finished before the plain one is
// created; a stop in between leaves just the first line.
const std::string kConsoleBoth = std::string(kColourCreated) + kPlainCreated;

// Adds nothing to DriveTest; the subclass gives these tests a suite name of their own.
class RunTest : public DriveTest {};

// Two listed doors among blank slots: Gold Mine collecting, Word Quest
// registered with paid below its cost.
TEST_F(RunTest, WorkedExample) {
  StandardControl();
  Doors(DoorFile(WorkedExampleDoors()));
  RunResult result = Run();

  std::vector<std::string> plain = WorkedExamplePlain();
  // Checks the expected text before the program's: five heading lines, two rows, the short rule
  // and the totals make 9 lines. A slip in the helper then fails here and is not taken for a fault
  // of the run.
  ASSERT_EQ(plain.size(), 9u);
  for (const std::string& line : plain) ASSERT_EQ(line.size(), 78u);

  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, kConsoleBoth);
  // 9 lines of 78 characters, each with CR LF, are 9 x 80 = 720 bytes.
  EXPECT_EQ(Plain().size(), 720u);
  EXPECT_EQ(Plain(), Join(plain));
  EXPECT_EQ(Colour(), Join(WorkedExampleColour()));
  // The paid amount corrected for Word Quest appears in the bulletins alone; the door file must
  // keep the amount it was given.
  EXPECT_EQ(ReadFile(dir_ / "QVL.DAT"), DoorFile(WorkedExampleDoors()));
}

TEST_F(RunTest, NoDoorListed) {
  StandardControl();
  // Three forms of a blank slot: a default record, a name of 40 blanks and an empty name. The
  // second carries amounts of 10, which must not reach the totals, so a blank name outweighs
  // whatever else the record holds.
  Doors(DoorFile({{}, {std::string(40, ' '), 2, 10, 10, 10}, {"", 5, 0, 0, 0}}));
  RunResult result = Run();
  ASSERT_EQ(result.exitCode, 0);
  std::vector<std::string> plain = PlainHeading();
  // With no rows the short rule follows the five heading lines directly, at index 5, and the
  // totals stand at index 6.
  plain.push_back(kShortRule);
  plain.push_back("  Totals" + Blanks(47) + Blanks(5) + "$0" + Blanks(5) + "$0" + Blanks(5) + "$0" + Blanks(2));
  EXPECT_EQ(Plain(), Join(plain));
  std::vector<std::string> lines = SplitLines(Colour());
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[5], kShortRule);  // blue is still in force from the headings
  // The totals line switches to its own colour, so its text is the plain line with one escape
  // sequence in front.
  EXPECT_EQ(lines[6], Esc("1;37m") + plain[6]);
}

TEST_F(RunTest, RowsFollowOneAnotherAndShowNamesAsStored) {
  StandardControl();
  std::string forty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";
  // Slots 2, 4 and 6 are listed and the blank ones between them leave no gap: 5 heading lines + 3
  // rows + rule + totals = 10 lines. The third slot has a name of blanks and amounts of 5, and is
  // skipped with them.
  Doors(DoorFile({{"", 0, 0, 0, 0},
                  {"   Leading", 0, 0, 0, 0},
                  {"   ", 0, 5, 5, 5},
                  {forty, 4, 0, 0, 0},
                  {"", 0, 0, 0, 0},
                  {"Max", 2, 65535, 0, 65535}}));
  RunResult result = Run();
  ASSERT_EQ(result.exitCode, 0);
  std::vector<std::string> lines = SplitLines(Plain());
  ASSERT_EQ(lines.size(), 10u);
  // The two-column margin comes before the three stored blanks, so the name starts after five.
  // Margin 2, name field 40 and one separator put the status text at column 43, counted from 0.
  EXPECT_EQ(lines[5], "     Leading" + Blanks(31) + "Need Pledges" + Blanks(5) + "$0" + Blanks(5) + "$0" + Blanks(5) +
                          "$0" + Blanks(2));
  // A name of the full 40 characters leaves just the separator before the status, which is padded
  // to 12 characters.
  EXPECT_EQ(lines[6], "  " + forty + " EVALUATING  " + Blanks(5) + "$0" + Blanks(5) + "$0" + Blanks(5) + "$0  ");
  // Each amount has a field of 7, so the largest 16-bit value, $65535, still keeps one blank
  // before it.
  EXPECT_EQ(lines[7], "  Max" + Blanks(38) + "?Mailed off? $65535" + Blanks(5) + "$0 $65535  ");
  EXPECT_EQ(lines[9], "  Totals" + Blanks(47) + " $65535" + Blanks(5) + "$0" + " $65535  ");
}

// A name is written byte for byte but for the bytes a terminal would act on:
// an escape sequence, a line break or a bell in QVL.DAT never reaches a caller.
TEST_F(RunTest, ControlCharactersInNamesAreShownAsBlanks) {
  StandardControl();
  // The NUL is added by count because a string built from a plain literal would end at it. The
  // name is 12 + 1 + 4 = 17 bytes long.
  std::string name = std::string("A\x1b[2J\r\nB\x07\x08\x7f\x1a", 12) + std::string(1, '\0') + "C\x80\xc4\xff";
  Doors(DoorFile({{}, {name, 9, 0, 0, 0}}));
  RunResult result = Run();
  ASSERT_EQ(result.exitCode, 0);
  std::vector<std::string> plain = SplitLines(Plain());
  ASSERT_EQ(plain.size(), 8u);
  // One blank for each control byte keeps the length at 17, and the columns after it in place. The
  // bytes from 80 up are code page 437 characters and pass unchanged; 7F counts as a control byte.
  std::string shown = "A [2J  B     C\x80\xc4\xff";
  EXPECT_EQ(plain[5],
            "  " + shown + Blanks(40 - shown.size()) + Blanks(5) + "$0" + Blanks(5) + "$0" + Blanks(5) + "$0  ");
  EXPECT_EQ(Plain().find('\x1b'), std::string::npos);
  // The colour bulletin must differ from the plain one by its escape sequences alone, so the
  // blanks were put in there too.
  EXPECT_EQ(StripEscapes(Colour()), Plain());
  // The colour bulletin has escapes of its own, so the search is for the exact sequence that the
  // name carried.
  EXPECT_EQ(Colour().find("\x1b[2J"), std::string::npos);
}

TEST_F(RunTest, StatusAboveFiveHasNoCodeNoTextAndStillCounts) {
  StandardControl();
  // Status 9 lies past the texts the program has, while 5 is the last that has one; the pair tests
  // both sides of that edge.
  Doors(DoorFile({{}, {"Odd", 9, 0, 7, 3}, {"Pirate", 5, 0, 1, 1}}));
  RunResult result = Run();
  ASSERT_EQ(result.exitCode, 0);
  std::vector<std::string> plain = SplitLines(Plain());
  std::vector<std::string> colour = SplitLines(Colour());
  ASSERT_EQ(plain.size(), 9u);
  std::string odd = "  Odd" + Blanks(37) + Blanks(5) + "$0" + Blanks(5) + "$7" + Blanks(5) + "$3" + "  ";
  // Without a status text its 13 columns, separator included, are left out and not padded: 78 - 13
  // = 65, and the amounts move left.
  EXPECT_EQ(odd.size(), 65u);
  EXPECT_EQ(plain[5], odd);
  // The first row asks for normal rendition, which the start state puts out.
  EXPECT_EQ(colour[5], odd.substr(0, 63) + Esc("0m") + "  ");
  // The escape codes sit around the row's text and amounts; the two closing blanks come after the
  // reset, as in the row above.
  EXPECT_EQ(colour[6], Esc("5;31m") + "  Pirate" + Blanks(34) + " PIRATED COPY" + Blanks(5) + "$0" + Blanks(5) + "$1" +
                           Blanks(5) + "$1" + Esc("0m") + "  ");
  // The row without a status text still counts: pledged 7 + 1 = 8, paid 3 + 1 = 4.
  EXPECT_EQ(plain[8], "  Totals" + Blanks(47) + Blanks(5) + "$0" + Blanks(5) + "$8" + Blanks(5) + "$4" + "  ");
}

TEST_F(RunTest, RegisteredPaidBecomesCostInBothBulletins) {
  StandardControl();
  // The fields after the name are status, cost, pledged and paid. First has nothing paid against a
  // cost of 100, and Over has 80 paid against 50, so the paid amount is tested going up and coming
  // down.
  Doors(DoorFile({{"First", 0, 100, 0, 0}, {"Over", 3, 50, 0, 80}}));
  RunResult result = Run();
  ASSERT_EQ(result.exitCode, 0);
  std::vector<std::string> plain = SplitLines(Plain());
  ASSERT_EQ(plain.size(), 9u);
  EXPECT_EQ(plain[5], "  First" + Blanks(36) + "Registered!!" + "   $100" + Blanks(5) + "$0" + "   $100  ");
  EXPECT_EQ(plain[6], "  Over" + Blanks(37) + "Registered!!" + "    $50" + Blanks(5) + "$0" + "    $50  ");
  // The totals add the amounts as shown, not as stored: paid is 100 + 50 = 150, where the stored
  // values would give 80.
  EXPECT_EQ(plain[8], "  Totals" + Blanks(47) + "   $150" + Blanks(5) + "$0" + "   $150  ");
  EXPECT_EQ(StripEscapes(Colour()), Plain());
}

TEST_F(RunTest, TotalsAboveSixteenBits) {
  StandardControl();
  std::vector<TestDoor> doors(50);
  // Cost 0 keeps the status; 50 x 65535 = 3276750.
  for (int i = 0; i < 50; ++i) doors[static_cast<size_t>(i)] = {"Door " + std::to_string(i + 1), 0, 0, 65535, 20000};
  doors[0].pledged = 65535;
  Doors(DoorFile(doors));
  RunResult result = Run();
  ASSERT_EQ(result.exitCode, 0);
  std::vector<std::string> plain = SplitLines(Plain());
  ASSERT_EQ(plain.size(), 57u);
  // Paid: 50 x 20000 = 1000000, above 999999.
  EXPECT_EQ(plain[56], "  Totals" + Blanks(47) + Blanks(5) + "$0" + " $3276K" + " $1000K" + "  ");

  doors.resize(10);  // 655350 and 200000: six digits would meet the field before
  // 10 x 65535 = 655350 would print as $655350, seven characters that fill the field and leave no
  // blank before it; in thousands it is $655K.
  Doors(DoorFile(doors));
  ASSERT_EQ(Run().exitCode, 0);
  plain = SplitLines(Plain());
  EXPECT_EQ(plain.back(), "  Totals" + Blanks(47) + Blanks(5) + "$0" + "  $655K" + "  $200K" + "  ");
}

TEST_F(RunTest, BothFilesEndInCrLfAndThePlainOneHasNoEscape) {
  StandardControl();
  Doors(DoorFile({{"A", 0, 3, 1, 0}, {"B", 5, 0, 0, 0}, {"C", 2, 4, 4, 0}}));
  ASSERT_EQ(Run().exitCode, 0);
  for (const std::string& file : {Colour(), Plain()}) {
    // A file shorter than 2 bytes would make size() - 2 wrap round and substr throw, so the loop
    // stops here first.
    ASSERT_GE(file.size(), 2u);
    EXPECT_EQ(file.substr(file.size() - 2), kCrLf);
    // 1A is the end-of-file mark of DOS text files; the bulletins end at their last CR LF without
    // one.
    EXPECT_EQ(file.find('\x1a'), std::string::npos);
  }
  EXPECT_EQ(Plain().find('\x1b'), std::string::npos);
  EXPECT_EQ(StripEscapes(Colour()), Plain());
}

TEST_F(RunTest, ExistingBulletinIsTruncated) {
  StandardControl();
  Doors(DoorFile({{"A", 0, 0, 0, 0}}));
  // The old file has to be longer than the new one. Writing 640 bytes over 5000 without truncating
  // would leave 4360 x's at the end, which the size and the search below would both show.
  WriteFile(dir_ / "OUT/QVLPLAIN.ASC", std::string(5000, 'x'));
  ASSERT_EQ(Run().exitCode, 0);
  EXPECT_EQ(Plain().size(), 8u * 80u);
  EXPECT_EQ(Plain().find('x'), std::string::npos);
}

TEST_F(RunTest, BothNamesTheSameFile) {
  // The names differ in case alone and a file by the second is there already, so the colour
  // bulletin must find it instead of making SAME.TXT.
  Control(ControlFile("OUT", "SAME.TXT", "same.txt"));
  Doors(DoorFile({{"A", 0, 0, 0, 0}}));
  WriteFile(dir_ / "OUT/same.txt", "old");
  RunResult result = Run();
  ASSERT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "OUT\\SAME.TXT     created.\r\nOUT\\same.txt     created.\r\n");
  std::string file = ReadFile(dir_ / "OUT/same.txt");
  // The plain bulletin is written second and replaces the colour one: no escape is left, and 8
  // lines of 80 bytes are 640.
  EXPECT_EQ(file.find('\x1b'), std::string::npos);
  EXPECT_EQ(file.size(), 8u * 80u);
  // One file, by the name it had (a case-blind host would find it by either).
  EXPECT_EQ(Listing("OUT"), std::vector<std::string>{"same.txt"});
}

TEST_F(RunTest, ConsoleLines) {
  Doors(DoorFile({{"A", 0, 0, 0, 0}}));
  // A console line is the directory, a backslash, the file name padded to 12 characters and "
  // created.". The backslash is added even where the directory ends in one, and trailing blanks of
  // the directory are dropped while leading ones stay.
  struct {
    const char* name;
    std::string dir, colour, plain;
    std::string console;
  } cases[] = {
      {"12-character name", "OUT", "COLOURFI.ANS", "P", "OUT\\COLOURFI.ANS created.\r\nOUT\\P            created.\r\n"},
      {"directory ending in a backslash", "OUT\\", "C", "P",
       "OUT\\\\C            created.\r\nOUT\\\\P            created.\r\n"},
      {"leading blanks stay", "  OUT  ", "C", "P", "  OUT\\C            created.\r\n  OUT\\P            created.\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The leading blanks are part of the directory's real name, so the fixture's OUT would not do;
    // the trailing ones are not, and the directory is made without them.
    if (c.dir[0] == ' ') std::filesystem::create_directory(dir_ / "  OUT");
    Control(ControlFile(c.dir, c.colour, c.plain));
    RunResult result = Run();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.console);
  }
}

TEST_F(RunTest, EscapeSequenceInBulletinDirDoesNotReachTheTerminal) {
  std::filesystem::create_directory(PathOf(dir_ / "\xe2\x94\x80"));  // the host name of byte C4
  // The control file holds the single byte C4 of code page 437, a horizontal line. On the host it
  // is U+2500, whose UTF-8 form is the three bytes E2 94 80, both in the directory's name and on
  // the console.
  Control(ControlFile("\xc4", "C", "P"));
  Doors(DoorFile({{"A", 0, 0, 0, 0}}));
  RunResult ok = Run();
  EXPECT_EQ(ok.exitCode, 0);
  EXPECT_EQ(ok.err, "\xe2\x94\x80\\C            created.\r\n\xe2\x94\x80\\P            created.\r\n");
  EXPECT_TRUE(FileExists(dir_ / "\xe2\x94\x80/C"));

  // A control byte in a path is no DOS name: the create fails with 3, and the
  // console never showed the raw escape either way.
  Control(ControlFile("OUT\x1b[2J", "C", "P"));
  RunResult bad = Run();
  ExpectStop(bad, 3, kAtBulletinCreate);
  EXPECT_EQ(bad.err, "");
}

TEST_F(RunTest, BulletinDirAllBlankIsTheCurrentDirectory) {
  // The 40 blanks are trimmed to nothing. The console still shows the added backslash, but the
  // bulletins must land in the current directory and not in the root that \C.ANS would suggest.
  Control(ControlFile(Blanks(40), "C.ANS", "P.ASC"));
  Doors(DoorFile({{"A", 0, 0, 0, 0}}));
  RunResult result = Run();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "\\C.ANS        created.\r\n\\P.ASC        created.\r\n");
  EXPECT_TRUE(FileExists(dir_ / "C.ANS"));
  EXPECT_TRUE(FileExists(dir_ / "P.ASC"));
}

TEST_F(RunTest, LoadingStopsWithTheReportAndNoBulletin) {
  const std::string goodControl = ControlFile("OUT", "QVLCOL.ANS", "QVLPLAIN.ASC");
  // One door record is 438 bytes, as the row with one byte added, 439 bytes, shows.
  const std::string goodDoors = DoorFile({{"A", 0, 0, 0, 0}});
  // A missing file stops the open with 2, while one that is there but too short stops the read
  // with 100. For the doors a cut record is an error even after whole ones: 438 + 438 + 437 bytes
  // fail in record 3.
  ExpectLoadingStops({
      {"control file missing", LoadingInputs("", goodDoors), 2, kAtControlOpen},
      {"control file of 485 bytes", LoadingInputs(goodControl.substr(0, 485), goodDoors), 100, kAtControlRead},
      {"control file empty",
       [&](const TempDir& d) {
         // Written here directly, so that the file exists with no bytes: the open succeeds and the
         // stop comes at the read.
         WriteFile(d / "QVL.CTL", "");
         WriteFile(d / "QVL.DAT", goodDoors);
       },
       100, kAtControlRead},
      {"control file is a directory",
       [&](const TempDir& d) {
         std::filesystem::create_directory(d / "QVL.CTL");
         WriteFile(d / "QVL.DAT", goodDoors);
       },
       5, kAtControlOpen},
      {"both files left half replaced by a killed edit (its journal beside the lock)",
       [&](const TempDir& d) {
         WriteFile(d / "QVL.CTL", goodControl);
         WriteFile(d / "QVL.DAT", goodDoors);
         // The lock file is needed for this case: a journal with no QVL.LCK beside it does not
         // stop a run, as ALockFileAloneChangesNothing checks.
         WriteFile(d / "QVL.LCK", "");
         WriteFile(d / "QVL.JNL", "QVL.DAT.tmp\tQVL.DAT\tQVL.DAT.bak\n");
       },
       5, kAtControlOpen},
      {"door file missing", LoadingInputs(goodControl, ""), 2, kAtDoorsOpen},
      {"door file empty",
       [&](const TempDir& d) {
         WriteFile(d / "QVL.CTL", goodControl);
         WriteFile(d / "QVL.DAT", "");
       },
       100, kAtDoorsRead},
      {"door file of 439 bytes", LoadingInputs(goodControl, goodDoors + "x"), 100, kAtDoorsRead},
      {"door file ending inside record 3", LoadingInputs(goodControl, goodDoors + goodDoors + goodDoors.substr(0, 437)),
       100, kAtDoorsRead},
  });
}

TEST_F(RunTest, LongerControlFileIsFine) {
  // The record at the start is what counts; bytes after it are neither read as data nor taken for
  // damage.
  Control(ControlFile("OUT", "QVLCOL.ANS", "QVLPLAIN.ASC") + "extra bytes after the record");
  Doors(DoorFile({{"A", 0, 0, 0, 0}}));
  RunResult result = Run();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, kConsoleBoth);
}

// The table has room for 50 doors and reading ends there, so a broken tail behind record 50 does
// no harm, while one before it stops the run with 100.
TEST_F(RunTest, DoorFileSizes) {
  StandardControl();
  auto doorsOf = [](int count) {
    std::vector<TestDoor> doors;
    for (int i = 1; i <= count; ++i) doors.push_back({"Door " + std::to_string(i), 0, 0, 0, 0});
    return DoorFile(doors);
  };
  struct {
    const char* name;
    std::string file;
    int rows;
  } cases[] = {
      {"one record", doorsOf(1), 1},
      {"exactly 50", doorsOf(50), 50},
      {"more than 50", doorsOf(53), 50},
      {"more than 50 with a broken tail", doorsOf(51) + "xyz", 50},
      {"50 and a broken tail", doorsOf(50) + "x", 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Doors(c.file);
    RunResult result = Run();
    EXPECT_EQ(result.exitCode, 0);
    std::vector<std::string> lines = SplitLines(Plain());
    // 5 heading lines, the rule and the totals make 7 lines besides the rows: 8 lines for one
    // door, 57 for fifty.
    ASSERT_EQ(lines.size(), static_cast<size_t>(7 + c.rows));
    // The blank after the 1 keeps Door 10 from passing for Door 1.
    EXPECT_EQ(lines[5].substr(0, 9), "  Door 1 ");
    // The last row is at index 4 + rows, and 7 is the length of the text before the number. For 53
    // records this is index 54 and must read Door 50.
    EXPECT_EQ(lines[4 + static_cast<size_t>(c.rows)].substr(0, 7 + std::to_string(c.rows).size()),
              "  Door " + std::to_string(c.rows));
  }
}

TEST_F(RunTest, MissingBulletinDirectory) {
  // Nothing of this path exists, and a create reports that as 3, path not found; 2 is kept for
  // inputs that are missing.
  Control(ControlFile("C:\\NO\\SUCH\\DIR", "QVLCOL.ANS", "QVLPLAIN.ASC"));
  Doors(DoorFile({{"A", 0, 0, 0, 0}}));
  RunResult result = Run();
  ExpectStop(result, 3, kAtBulletinCreate);
  EXPECT_EQ(result.err, "");
}

TEST_F(RunTest, EmptyFileNameIsPathNotFound) {
  Control(ControlFile("OUT", "", "P"));
  Doors(DoorFile({{"A", 0, 0, 0, 0}}));
  RunResult result = Run();
  ExpectStop(result, 3, kAtBulletinCreate);
  // The path ends at the directory, so there is no file to make; nothing may be left behind in
  // OUT.
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "OUT"));
}

TEST_F(RunTest, BulletinFaultsOfTheRealFileSystem) {
  Doors(DoorFile({{"A", 0, 0, 0, 0}}));
  struct {
    const char* name;
    std::string dir;
    std::function<void()> setUp;
    int code;
    std::string console;
  } cases[] = {
      {"a directory where the colour bulletin should be", "OUT",
       [&] { std::filesystem::create_directory(dir_ / "OUT/QVLCOL.ANS"); }, 5, ""},
      {"a directory where the plain bulletin should be", "OUT",
       [&] { std::filesystem::create_directory(dir_ / "OUT/QVLPLAIN.ASC"); }, 5, "OUT\\QVLCOL.ANS   created.\r\n"},
      {"a path through a file", "QVL.DAT\\SUB", [] {}, 3, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rebuilt for each row, or the directory that blocked one bulletin would still block it in the
    // next.
    std::filesystem::remove_all(dir_ / "OUT");
    std::filesystem::create_directory(dir_ / "OUT");
    // Needs OUT in place, and must come before the run. In the second row the colour bulletin is
    // already written and announced when the plain one fails, hence its console line.
    c.setUp();
    Control(ControlFile(c.dir, "QVLCOL.ANS", "QVLPLAIN.ASC"));
    std::string doors = ReadFile(dir_ / "QVL.DAT");
    RunResult result = Run();
    ExpectStop(result, c.code, kAtBulletinCreate);
    EXPECT_EQ(result.err, c.console);
    EXPECT_EQ(ReadFile(dir_ / "QVL.DAT"), doors);
  }
}

// A bulletin name that leads to one of the inputs is refused before anything
// is truncated; both inputs stay as they were.
TEST_F(RunTest, BulletinThatIsAnInputIsRefused) {
  OneDoor();
  // The scratch directory's own name lets a path go up and come back down to it. Such a path
  // differs from the input's as text, so comparing names alone would not see that both are one
  // file.
  std::string here = fs::path(dir_.path()).filename().string();
  struct {
    const char* name;
    std::string dir, colour, plain;
    std::string console;
  } cases[] = {
      {"the door table by its own name", ".", "QVL.DAT", "P", ""},
      {"the door table case-blind as the plain bulletin", ".", "C.ANS", "qvl.dat", ".\\C.ANS        created.\r\n"},
      {"the control file, case-blind, through ..", "OUT\\..", "C", "qvl.ctl", "OUT\\..\\C            created.\r\n"},
      {"the door table from above", "..\\" + here, "qvl.dat", "P", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "OUT");
    // The row that goes through OUT\.. needs OUT to exist, although the bulletin lands beside the
    // inputs.
    fs::create_directory(dir_ / "OUT");
    Control(c.dir, c.colour, c.plain);
    // Taken after Control, which rewrites QVL.CTL for the row; an earlier snapshot would differ
    // for that reason alone.
    InputState inputs = Inputs();
    RunResult result = Run();
    ExpectStop(result, 5, kAtBulletinCreate, c.console);
    EXPECT_EQ(Inputs(), inputs);
  }
}

// The lock file of the tools that edit the drive changes nothing of a run;
// nor does a journal where there is no lock file (no edit of these tools
// made it).
TEST_F(RunTest, ALockFileAloneChangesNothing) {
  WorkedExample();
  // The file is there but nobody holds a lock on it, so the run has nothing to wait for.
  WriteFile(dir_ / "QVL.LCK", "");
  RunResult locked = Run();
  EXPECT_EQ(locked.exitCode, 0) << locked.out;
  EXPECT_EQ(locked.err, std::string(kColourCreated) + kPlainCreated);
  EXPECT_EQ(Plain(), Join(WorkedExamplePlain()));
  // The lock file has to go before the journal is written, since the two together stop the run
  // with error 5.
  std::filesystem::remove(dir_ / "QVL.LCK");
  WriteFile(dir_ / "QVL.JNL", "");
  EXPECT_EQ(Run().exitCode, 0);
}

TEST_F(RunTest, StandardErrorClosedDoesNotStopTheRun) {
  StandardControl();
  Doors(DoorFile({{"A", 0, 0, 0, 0}}));
  RunOptions options;
  options.closeStderr = true;
  RunResult result = Run(options);
  // The console lines have nowhere to go, yet that is no failure of the run and both bulletins are
  // still made.
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(SplitLines(Plain()).size(), 8u);
}

// With standard output closed, the first file the run opens would be given
// its place: the report, or any line for standard output, would then land in
// a drive file. Whatever stops the run, or if nothing does, every file of the
// drive keeps its bytes and none holds the report.
TEST_F(RunTest, StandardOutputClosedPutsNoMessageIntoAFile) {
  const std::string control = ControlFile("OUT", "QVLCOL.ANS", "QVLPLAIN.ASC");
  const std::string doors = DoorFile({{"A", 0, 0, 0, 0}});
  struct Case {
    const char* name;
    std::string control, doors;
    bool bulletinDir;
    int code;  // 0: the run goes through
    const char* location;
    std::string console;
  } cases[] = {
      {"the run goes through", control, doors, true, 0, "", kConsoleBoth},
      {"QVL.CTL cut short, stopped while it is open", control.substr(0, 300), doors, true, 100, kAtControlRead, ""},
      {"QVL.DAT cut short, stopped while it is open", control, doors.substr(0, 200), true, 100, kAtDoorsRead, ""},
      {"no bulletin directory", control, doors, false, 3, kAtBulletinCreate, ""},
  };
  for (bool stderrToo : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (stderrToo ? ", standard error closed too" : ""));
      // Removes the bulletins of the row before; their presence would hide a run that wrote none.
      Clear();
      WriteFile(dir_ / "QVL.CTL", c.control);
      WriteFile(dir_ / "QVL.DAT", c.doors);
      // Gives the run one more drive file to open, which could also end up in the place of
      // standard output.
      WriteFile(dir_ / "QVL.LCK", "");
      if (!c.bulletinDir) fs::remove_all(dir_ / "OUT");
      BackDateInputs();
      InputState inputs = Inputs();
      RunOptions options;
      options.closeStdout = true;
      options.closeStderr = stderrToo;
      RunResult result = Run(options);
      // With standard output closed no report can be captured, so the DOS number is checked
      // through the exit code alone.
      EXPECT_EQ(result.exitCode, c.code);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err, stderrToo ? "" : c.console);
      EXPECT_EQ(Inputs(), inputs);
      EXPECT_EQ(ReadFile(dir_ / "QVL.LCK"), "");
      // Looks through the whole drive, bulletins and lock file included, for the report's words
      // and for those of a console line.
      for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
        if (!entry.is_regular_file()) continue;
        std::string bytes = ReadFile(entry.path().string());
        EXPECT_EQ(bytes.find("Runtime error"), std::string::npos) << entry.path();
        EXPECT_EQ(bytes.find("created."), std::string::npos) << entry.path();
      }
      if (c.code == 0) {
        EXPECT_EQ(SplitLines(Plain()).size(), 8u);
      }
    }
  }
}

// The manual: where QVL.LCK exists the run waits up to 5 seconds for an edit
// to finish, then stops with error 5 at 00E1:0041.
TEST_F(RunTest, TheRunWaitsFiveSecondsForAnEdit) {
  using Clock = std::chrono::steady_clock;
  auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
  {
    SCOPED_TRACE("the edit's lock given up after 4 seconds");
    WorkedExample();
    FileLock held;
    Status taken = TakeLock(dir_ / "QVL.LCK", true, true, 0, held);
    ASSERT_TRUE(taken.ok()) << taken.message;
    // Taken once the lock is held. The release is set for a point 4 seconds after this one, so a
    // slow start of the thread does not lengthen the wait.
    Clock::time_point start = Clock::now();
    // Run does not return until the program ends, so the lock must be released from a second
    // thread.
    std::thread edit([&] {
      std::this_thread::sleep_until(start + std::chrono::seconds(4));
      ReleaseLock(held);
    });
    RunResult result = Run();
    double took = seconds(Clock::now() - start);
    // A std::thread destroyed while still joinable ends the whole test program, so the join comes
    // before anything that could leave the block.
    edit.join();
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_EQ(result.err, kConsoleBoth);
    // The release comes at 4 seconds, so an earlier end would mean that the run did not wait for
    // the lock; 0.1 second is left as margin.
    EXPECT_GE(took, 3.9);
    EXPECT_EQ(Plain(), Join(WorkedExamplePlain()));
  }
  {
    SCOPED_TRACE("the edit's lock held throughout");
    // Removes the bulletins of the first part, or the check that no colour bulletin exists would
    // find the old one.
    Clear();
    WorkedExample();
    FileLock held;
    Status taken = TakeLock(dir_ / "QVL.LCK", true, true, 0, held);
    ASSERT_TRUE(taken.ok()) << taken.message;
    Clock::time_point start = Clock::now();
    RunResult result = Run();
    double took = seconds(Clock::now() - start);
    // Released only after the run has ended and its time is taken, so no part of the wait sees the
    // lock free.
    ReleaseLock(held);
    ExpectStop(result, 5, kAtControlOpen);
    // The run's five seconds, as its manual says, and no more.
    EXPECT_GE(took, 4.8);
    // Together the limits allow 4.8 to 6.0 seconds: giving up early fails, and so does waiting
    // much past five.
    EXPECT_LT(took, 6.0);
    EXPECT_FALSE(FileExists(dir_ / "OUT/QVLCOL.ANS"));
  }
}

TEST_F(RunTest, HelpAndVersionTouchNoFile) {
  for (const char* arg : {"--help", "--version"}) {
    SCOPED_TRACE(arg);
    RunOptions options;
    options.args = {arg};
    RunResult result = Run(options);
    // The drive has no QVL.CTL here, so a run that tried to load it would stop with 2; exit code 0
    // shows that the option was answered instead.
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.out.find("quovalen"), std::string::npos);
    EXPECT_EQ(result.err, "");
  }
  // Anything else is ignored: the run happens as without arguments.
  RunOptions other;
  other.args = {"--help", "extra"};
  // --help counts only when it stands alone. With a second argument the normal run begins and
  // stops at the missing control file.
  ExpectStop(Run(other), 2, kAtControlOpen);
}

}  // namespace
