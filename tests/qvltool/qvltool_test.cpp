// qvltool: the TOML form of a drive both ways, its checks, and the command line.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "drive/drive_files.h"
#include "drive/edit.h"
#include "drive/run_files.h"
#include "qvltool/set_up.h"
#include "qvltool/show.h"
#include "qvltool/toml_form.h"
#include "support/fixtures.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

// The bytes that carry meaning: each text up to its length (the length at most
// the width), the byte runs and the numbers. Everything else becomes zero.
std::string Meaningful(std::string record, const std::vector<std::pair<int, int>>& texts) {
  // Each pair is the offset of a length byte and the width of the text after it, so a field takes
  // width + 1 bytes. Bytes that no pair covers are left as they are, which makes the callers
  // demand them back unchanged.
  for (auto [offset, width] : texts) {
    // The unsigned cast matters where char is signed: a length byte of 200 would read as -56, pass
    // the width test and then serve as a negative length.
    unsigned char length = static_cast<unsigned char>(record[static_cast<size_t>(offset)]);
    if (length > width) length = static_cast<unsigned char>(width);
    record[static_cast<size_t>(offset)] = static_cast<char>(length);
    // Clears the tail behind the text. With width 12 and length 5, bytes 6 to 12 after the length
    // byte become zero; with a stored length of 200, cut to 12, the loop does not run and the 12
    // characters all count.
    for (int i = 1 + length; i <= width; ++i) record[static_cast<size_t>(offset + i)] = '\0';
  }
  return record;
}

// The fields lie end to end but for three gaps: bytes 103 to 108, byte 202 and bytes 270 to 272.
// Those are no texts, so the round trip has to keep them exactly. The last text ends the record:
// 415 + 1 + 70 = 486. A wrong offset here would blank bytes that carry meaning and let a lost one
// pass.
const std::vector<std::pair<int, int>> kControlTexts = {
    {0, 6},    {7, 12},   {20, 20},  {41, 20},  {62, 40},  {109, 40}, {150, 12}, {163, 12},
    {176, 12}, {189, 12}, {203, 40}, {244, 12}, {257, 12}, {273, 70}, {344, 70}, {415, 70}};
// The gap from byte 50 to byte 82 holds the status and the amounts, among other bytes, and is
// compared unmasked. The last text ends at 367 + 1 + 70 = 438, the record's size.
const std::vector<std::pair<int, int>> kDoorTexts = {{0, 8},    {9, 40},   {83, 70}, {154, 70},
                                                     {225, 70}, {296, 70}, {367, 70}};

// Takes both files through the whole chain: bytes to Drive, Drive to TOML, TOML to a second Drive,
// and that one back to bytes. The door file is returned and the control file goes to ctlOut, so a
// caller may look at its control bytes only after the call. Warnings are collected but not judged,
// since random input can hold lengths above the width, which ReadDrive warns about.
std::string RoundTrip(const std::string& control, const std::string& doors, std::string& ctlOut) {
  std::vector<std::string> warnings, errors;
  std::string toml = DumpToml(ReadDrive(control, doors, warnings));
  Drive again = ParseToml(toml, "dump", errors);
  // EXPECT rather than ASSERT, because gtest's fatal assertions work only in functions that return
  // void. The TOML goes into the message, as it exists nowhere else once the test ends.
  EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0]) << "\n" << toml;
  ctlOut = ControlBytes(again);
  return DoorBytes(again);
}

TEST(QvltoolDriveTest, RoundTripOfRandomFilesKeepsEveryMeaningfulByte) {
  // The seed is fixed, and the standard fixes what mt19937 yields for it, so a trial that fails
  // comes back with the same bytes on the next run.
  std::mt19937 random(437);
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    std::string control(486, '\0');
    // The cast keeps the low 8 bits, so any byte value can turn up anywhere: control characters
    // inside texts, and length bytes far above their width.
    for (char& c : control) c = static_cast<char>(random());
    // Gives 1 to 50 records. 50 is the most a drive holds; ReadDrive drops what comes after it,
    // and the sizes compared below would then differ.
    int records = 1 + static_cast<int>(random() % 50);
    std::string doors(static_cast<size_t>(records) * 438, '\0');
    for (char& c : doors) c = static_cast<char>(random());
    std::string ctl;
    std::string dat = RoundTrip(control, doors, ctl);
    EXPECT_EQ(ctl, Meaningful(control, kControlTexts));
    // Has to stop the test here: substr in the loop below throws if a record's start lies beyond
    // the end of a door file that came back too short.
    ASSERT_EQ(dat.size(), doors.size());
    // Compared record by record, so that a failure names the record instead of printing up to 50 *
    // 438 = 21900 bytes.
    for (int n = 0; n < records; ++n)
      EXPECT_EQ(dat.substr(static_cast<size_t>(n) * 438, 438),
                Meaningful(doors.substr(static_cast<size_t>(n) * 438, 438), kDoorTexts))
          << "record " << n + 1;
  }
}

// The lock's waits the programs are built with and the manuals' words that
// promise them: an edit without --wait and the nightly run both wait 5
// seconds for the drive (how long they really wait is timed in
// safe_edits_test.cpp and run_test.cpp).
TEST(LockWaitTest, TheDefaultWaitsAreTheManualsFiveSeconds) {
  EXPECT_EQ(kDefaultLockWaitSeconds, 5);
  // A default-constructed DriveArguments stands for a command line without --wait.
  EXPECT_EQ(DriveArguments{}.waitSeconds, kDefaultLockWaitSeconds);
  // The nightly run keeps its wait in milliseconds as a constant of its own, so nothing but this
  // test ties it to the edits' 5 seconds.
  EXPECT_EQ(kDriveLockWaitMilliseconds, 5000);
  struct {
    const char* file;
    const char* says;
  } docs[] = {
      {"/man/qvltool.1", "(0 to 3600, 5 by default)"},
      {"/docs/MANUAL.md", "`--wait SECONDS` (5 by default)"},
      {"/man/quovalen.1", "it waits up to 5 seconds for an edit to finish"},
  };
  // The words are searched for as one unbroken string, so a manual that wraps its line inside one
  // of these phrases fails here even though it still says the same. Change the constant, the
  // phrase and this table together.
  for (const auto& d : docs)
    EXPECT_NE(ReadFile(std::string(QUOVALEN_SOURCE_DIR) + d.file).find(d.says), std::string::npos) << d.file;
}

// Here nothing is masked, unlike with the random files: a built file has zeros behind its texts,
// so dump and parse must give back every byte of it.
TEST(QvltoolDriveTest, RoundTripOfBuiltFilesIsByteIdentical) {
  std::string examples = std::string(QUOVALEN_SOURCE_DIR) + "/examples";
  std::string control = ReadFile(examples + "/QVL.CTL"), doors = ReadFile(examples + "/QVL.DAT");
  std::string ctl;
  EXPECT_EQ(RoundTrip(control, doors, ctl), doors);
  EXPECT_EQ(ctl, control);
}

TEST(QvltoolDriveTest, CommittedExampleFilesAreAFreshBuild) {
  std::string examples = std::string(QUOVALEN_SOURCE_DIR) + "/examples";
  TempDir dir;
  // A copy beside the drive: a path of the source tree may mean nothing to the program (under wine it is on another
  // drive).
  WriteFile(dir / "drive.toml", ReadFile(examples + "/drive.toml"));
  RunResult result = RunQvltool(dir.path(), {"build", "drive.toml"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(ReadFile(dir / "QVL.CTL"), ReadFile(examples + "/QVL.CTL"));
  EXPECT_EQ(ReadFile(dir / "QVL.DAT"), ReadFile(examples + "/QVL.DAT"));
}

TEST(QvltoolDriveTest, DumpShowsTextsAsTheProgramReadsThem) {
  std::string control = ControlFile("C:\\BBS", "QVLCOL.ANS", "QVLPLAIN.ASC");
  PutCountedLength(control, 150, 200);  // above the width: all 12 stored characters
  // Byte 150 is the length of colour_file, so its 12 characters begin at 151.
  control.replace(151, 12, "ABCDEFGHIJKL");
  // The fields are name, status, cost, pledged and paid. In code page 437 the name's bytes 0x82,
  // 0xC4 and 0x01 are an e with an acute accent, a horizontal line and a smiling face. Status 3
  // has a name in the TOML; status 9 has none and must come out as a number.
  std::vector<TestDoor> doors = {{"Caf\x82 \xc4\x01\"\\", 3, 40000, 2, 3}, {"", 9, 0, 0, 0}};
  std::vector<std::string> warnings;
  std::string toml = DumpToml(ReadDrive(control, DoorFile(doors), warnings));
  // A text with a backslash is a literal string: a DOS path reads as it is.
  EXPECT_NE(toml.find("bulletin_dir = 'C:\\BBS'\n"), std::string::npos) << toml;
  EXPECT_NE(toml.find("colour_file = \"ABCDEFGHIJKL\"\n"), std::string::npos);
  // The backslash makes this a literal string too, so both the double quote and the backslash
  // stand in it without an escape.
  EXPECT_NE(toml.find("name = 'Caf\u00e9 \u2500\u263a\"\\'\n"), std::string::npos);
  EXPECT_NE(toml.find("status = \"registered\"\n"), std::string::npos);
  EXPECT_NE(toml.find("status = 9\n"), std::string::npos);
  // The comment above a door tells what the bulletin shows, not what is stored: a registered door
  // counts as paid in full, so the stored 3 appears as the cost of 40000.
  EXPECT_NE(
      toml.find("# bulletin: Registered!!; cost $40000, pledged $2, paid $40000 (its cost)\n[[door]]\nslot = 1\n"),
      std::string::npos);
  EXPECT_NE(toml.find("# bulletin: not listed (blank name)\n[[door]]\nslot = 2\n"), std::string::npos);
  // The length above the width is the one thing warned about; the unnamed status and the blank
  // name raise no warning.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("colour_file"), std::string::npos);
}

TEST(QvltoolDriveTest, DumpWarnsWhatTheProgramWouldStopOn) {
  struct {
    std::string doors;
    const char* warning;
    // The number of whole records that are kept. One byte after the first record opens record 2
    // but adds no door, and of 51 records the first 50 stay.
    size_t records;
  } cases[] = {
      {"", "empty", 0},
      {DoorFile({{"A"}}) + "x", "ends inside record 2", 1},
      {DoorFile(std::vector<TestDoor>(51, TestDoor{"A"})), "more than 50", 50},
  };
  for (const auto& c : cases) {
    std::vector<std::string> warnings;
    Drive drive = ReadDrive(ControlFile("D", "C", "P"), c.doors, warnings);
    // Exactly one warning, so the control file made here must raise none of its own. ASSERT, since
    // the next line reads the first element.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
    EXPECT_EQ(drive.doors.size(), c.records);
  }
}

// A string without its closing quote is named as such, on the line and in
// the column (in characters) where it begins, whichever quote it opened with.
TEST(QvltoolDriveTest, AStringLeftOpenIsNamedWithItsLineAndColumn) {
  const std::string door = "[control]\nbulletin_dir = \"OUT\"\n[[door]]\nslot = 1\n";
  const std::string open = "the string that begins in column ";
  struct {
    const char* name;
    std::string toml;
    // What follows `drive.toml:` in the error, compared whole. In the case that counts characters,
    // the accented e takes two bytes but one column, so the quote is in column 9, where a count of
    // bytes would give 10.
    std::string error;
  } cases[] = {
      // clang-format off
      {"basic string", door + "name = \"Legend\ncost = 30\n", "5: " + open + "8 is not closed: a `\"` is missing"},
      {"at the end of the file", door + "name = \"Legend", "5: " + open + "8 is not closed: a `\"` is missing"},
      {"literal string", door + "name = 'Legend\n", "5: " + open + "8 is not closed: a `'` is missing"},
      {"an escaped quote is no close", door + "name = \"Leg\\\"end\n", "5: " + open + "8 is not closed: a `\"` is missing"},
      {"a # inside is no comment", door + "name = \"Legend # of\n", "5: " + open + "8 is not closed: a `\"` is missing"},
      {"columns count characters", "[control]\n\"cl\u00e9\" = \"x\n", "2: " + open + "9 is not closed: a `\"` is missing"},
      {"after closed strings and comments", "[control]\nheader = \"a # 'b\" # \"c\ntext_0 = \"open\n",
       "3: " + open + "10 is not closed: a `\"` is missing"},
      {"multi-line string", door + "name = \"\"\"Legend\nof the\n", "5: " + open + "8 is not closed: a `\"\"\"` is missing"},
      {"multi-line literal string", door + "name = '''Legend\n", "5: " + open + "8 is not closed: a `'''` is missing"},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> errors;
    ParseToml(c.toml, "drive.toml", errors);
    // Comparing the whole list also proves that an open string yields a single error, with no
    // second one from the TOML parser about the same place.
    EXPECT_EQ(errors, std::vector<std::string>{"drive.toml:" + c.error});
  }
  // A closed multi-line string ending in a quote of its own is no open string.
  std::vector<std::string> errors;
  ParseToml(door + "name = \"\"\"A \"B\"\"\"\"\ncost = x\n", "drive.toml", errors);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].find("not closed"), std::string::npos) << errors[0];
  // rfind with position 0 asks whether the text begins with the given words. The rest of the
  // message is left open.
  EXPECT_EQ(errors[0].rfind("drive.toml:6: ", 0), 0u) << errors[0];

  // As `build` says it, and the drive left as it was.
  TempDir dir;
  // A real drive has to be there first: --force lets build replace it, so it is the error in the
  // document alone that keeps the old doors in place.
  ASSERT_EQ(RunQvltool(dir.path(), {"init"}).exitCode, 0);
  const std::string doors = ReadFile(dir / "QVL.DAT");
  WriteFile(dir / "drive.toml", door + "name = \"Legend of the Red Dragon\ncost = 30\n");
  RunResult build = RunQvltool(dir.path(), {"build", "--force", "drive.toml"});
  EXPECT_EQ(build.exitCode, 1);
  EXPECT_EQ(build.err, "drive.toml:5: " + open + "8 is not closed: a `\"` is missing\n");
  EXPECT_EQ(ReadFile(dir / "QVL.DAT"), doors);
}

TEST(QvltoolDriveTest, EveryValidationErrorNamesItsLine) {
  const std::string control = "[control]\nbulletin_dir = \"OUT\"\n";
  struct {
    const char* name;
    // Not a plain char pointer, because the UTF-16 case contains zero bytes. It is built with its
    // length of 6 given; without that the text would end at the first zero, after three bytes.
    std::string toml;
    std::string error;  // "LINE: start of the message"
  } cases[] = {
      // clang-format off
      {"not TOML", "[control\n", "1: "},
      {"no control table", "[[door]]\nslot = 1\n", "1: the document needs a [control] table"},
      {"text too long", "[control]\n\ncolour_file = \"ABCDEFGHIJKLM\"\n", "3: colour_file is 13 characters; the field holds 12"},
      {"character outside code page 437", control + "plain_file = \"AB\u20ac\"\n",
       "3: plain_file: the character \u20ac (U+20AC) in column 3 is not in code page 437"},
      {"a DOS path in double quotes", "[control]\nbulletin_dir = \"C:\\BBS\\GEN\"\n",
       "2: Error while parsing string: unknown escape sequence '\\B'; use single quotes for a DOS path: 'C:\\BBS\\GEN'"},
      {"text not a string", control + "text_0 = 5\n", "3: text_0 must be a string"},
      {"bad byte run", control + "bytes_103 = \"00\"\n", "3: bytes_103 must be 12 hexadecimal digits"},
      {"unknown key", control + "colour = \"x\"\n", "3: unknown key colour in [control]"},
      {"amount too large", control + "[[door]]\nslot = 1\ncost = 65536\n", "5: cost must be a whole number from 0 to 65535"},
      {"negative amount", control + "[[door]]\nslot = 1\npaid = -1\n", "5: paid must be"},
      {"slot out of range", control + "[[door]]\nslot = 51\n", "4: slot must be a whole number from 1 to 50"},
      {"slot missing", control + "[[door]]\nname = \"A\"\n", "3: a door needs slot"},
      {"slot twice", control + "[[door]]\nslot = 2\n[[door]]\nslot = 2\n", "6: slot 2 is given again (first on line 4)"},
      {"unknown status", control + "[[door]]\nslot = 1\nstatus = \"done\"\n", "5: status \"done\" is none of"},
      {"status number too large", control + "[[door]]\nslot = 1\nstatus = 256\n", "5: status must be a whole number from 0 to 255"},
      {"name too long", control + "[[door]]\nslot = 1\nname = \"" + std::string(41, 'n') + "\"\n", "5: name is 41 characters"},
      {"saved as ANSI", control + "plain_file = \"CAF\xc9.ASC\"\n",
       "3: the document is not UTF-8 (byte 0xC9 in column 18): it was likely saved in the editor's own code page "
       "(\"ANSI\" in Notepad); save it as UTF-8 (in Notepad: File, Save As, Encoding UTF-8)"},
      {"a UTF-8 lead byte cut short", "\xe2\x94", "1: the document is not UTF-8 (byte 0xE2 in column 1)"},
      {"saved as Unicode", std::string("\xff\xfe[\0c\0", 6),
       "1: the document is UTF-16 (saved as \"Unicode\"), not UTF-8; save it as UTF-8"},
      // clang-format on
  };
  // The columns in these messages are of two kinds. For a character outside the code page it is
  // the place in the text: 3 in AB and the euro sign. For a byte that is not UTF-8 it is the place
  // in the line: 18, as the opening quote is in column 14 and CAF fills 15 to 17.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> errors;
    ParseToml(c.toml, "drive.toml", errors);
    ASSERT_FALSE(errors.empty());
    // Only the first error counts, and only how it begins, so a case may give just the part of the
    // message that matters.
    EXPECT_EQ(errors[0].rfind("drive.toml:" + c.error, 0), 0u) << errors[0];
  }
  std::string many = control;
  // Every slot stays within 1 to 50: 1 gives 2, 49 gives 50, 50 gives 1 and 51 gives 2 again. Slot
  // 2 is thus a duplicate as well, yet the first error must be the one about too many doors.
  for (int slot = 1; slot <= 51; ++slot) many += "[[door]]\nslot = " + std::to_string(slot % 50 + 1) + "\n";
  std::vector<std::string> errors;
  ParseToml(many, "drive.toml", errors);
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors[0].find("at most 50 doors"), std::string::npos) << errors[0];
}

TEST(QvltoolDriveTest, DoorFileHoldsRecordsUpToTheHighestSlot) {
  std::vector<std::string> errors;
  // The slots are out of order and slot 2 is left out on purpose: a door's place in the file comes
  // from its slot, not from where it stands in the document.
  Drive drive = ParseToml("[control]\n[[door]]\nslot = 3\nname = \"C\"\ncost = 258\n[[door]]\nslot = 1\nstatus = 200\n",
                          "t", errors);
  ASSERT_TRUE(errors.empty());
  std::string doors = DoorBytes(drive);
  ASSERT_EQ(doors.size(), 3u * 438);
  // Byte 50 of a record is its status; 200 is 0xC8.
  EXPECT_EQ(doors[50], '\xc8');
  // A slot the document skips still gets its record, all zeros, so that slot 3 stays the third.
  EXPECT_EQ(doors.substr(438, 438), std::string(438, '\0'));
  // The name's length byte and its one character. The literal is in two pieces because in
  // \"\\x01C\" the C would be read as a hex digit, giving the single byte 0x1C.
  EXPECT_EQ(doors.substr(2 * 438 + 9, 2),
            "\x01"
            "C");
  // The cost is two bytes with the low one first: 258 is 0x0102, stored as 02 01.
  EXPECT_EQ(doors.substr(2 * 438 + 51, 2), "\x02\x01");
}

TEST(QvltoolCommandTest, FailedBuildLeavesTheOldFiles) {
  TempDir dir;
  WriteFile(dir / "QVL.CTL", "old control");
  WriteFile(dir / "QVL.DAT", "old doors");
  WriteFile(dir / "bad.toml", "[control]\ncolour_file = \"far too long a name\"\n");
  // Run without --force although both drive files exist: the error in the document is what gets
  // reported.
  RunResult result = RunQvltool(dir.path(), {"build", "bad.toml"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err.rfind("bad.toml:2: colour_file", 0), 0u) << result.err;
  EXPECT_EQ(ReadFile(dir / "QVL.CTL"), "old control");
  EXPECT_EQ(ReadFile(dir / "QVL.DAT"), "old doors");
  // The three are QVL.CTL, QVL.DAT and bad.toml, so a lock file left behind would fail this as
  // well.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);  // no temporary left

  // A document saved in the editor's code page: said so, on every host.
  WriteFile(dir / "ansi.toml", "[control]\nbulletin_dir = 'CAF\xc9'\n");
  RunResult ansi = RunQvltool(dir.path(), {"build", "--force", "ansi.toml"});
  EXPECT_EQ(ansi.exitCode, 1);
  EXPECT_EQ(ansi.err.rfind("ansi.toml:2: the document is not UTF-8 (byte 0xC9 in column 20): ", 0), 0u) << ansi.err;
  EXPECT_EQ(ReadFile(dir / "QVL.CTL"), "old control");

  // A directory that cannot take the new files: nothing changes either.
  WriteFile(dir / "good.toml", "[control]\n[[door]]\nslot = 1\n");
  // The last argument is the target directory, which does not exist. The check below shows that
  // build does not fall back on the drive in the working directory.
  RunResult missing = RunQvltool(dir.path(), {"build", "good.toml", "nowhere"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(ReadFile(dir / "QVL.CTL"), "old control");
}

// An edit where there is no drive: both missing files named with the
// directory, and no lock file made there; a failed init leaves no directory.
TEST(QvltoolCommandTest, AnEditWhereThereIsNoDriveLeavesNothing) {
  TempDir dir;
  std::filesystem::create_directory(PathOf(dir / "empty"));
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"pledge", "2", "1", "empty"}, {"pay", "2", "1", "empty"}, {"set", "2", "name=A", "empty"}}) {
    SCOPED_TRACE(args[0]);
    RunResult edit = RunQvltool(dir.path(), args);
    EXPECT_EQ(edit.exitCode, 1);
    EXPECT_EQ(edit.err.rfind("qvltool: there is no drive in empty (", 0), 0u) << edit.err;
    // The message is checked from both ends, because the full path between them differs with each
    // temporary directory.
    const std::string tail = "): QVL.CTL and QVL.DAT are both missing; `qvltool init empty` writes a starter drive\n";
    // Guards the subtraction in the next line: sizes are unsigned, so a message shorter than the
    // tail would wrap round to a huge position and substr would throw.
    ASSERT_GE(edit.err.size(), tail.size());
    EXPECT_EQ(edit.err.substr(edit.err.size() - tail.size()), tail);
    EXPECT_NE(edit.err.find("empty): "), std::string::npos) << edit.err;  // the whole path of the directory
    EXPECT_TRUE(ListDirectory(dir / "empty").empty());
  }
  // Without a directory argument the message speaks of the current directory, not of a dot.
  RunResult here = RunQvltool(dir / "empty", {"pledge", "2", "1"});
  EXPECT_EQ(here.err.rfind("qvltool: there is no drive in the current directory (", 0), 0u) << here.err;
  EXPECT_TRUE(ListDirectory(dir / "empty").empty());

  // With just one of the two files present the wording changes: only the missing one is named. The
  // edit still must not make a lock file.
  WriteFile(dir / "empty/QVL.CTL", "control only");
  RunResult doorsMissing = RunQvltool(dir.path(), {"pledge", "2", "1", "empty"});
  EXPECT_EQ(doorsMissing.exitCode, 1);
  EXPECT_NE(doorsMissing.err.find("empty"), std::string::npos) << doorsMissing.err;
  EXPECT_NE(doorsMissing.err.find("QVL.DAT is missing (`qvltool init empty` writes a starter drive)\n"),
            std::string::npos)
      << doorsMissing.err;
  EXPECT_EQ(ListDirectory(dir / "empty"), std::vector<std::string>{"QVL.CTL"});

  // A directory to make beneath a file: what init made on the way is taken back.
  WriteFile(dir / "file", "");
  // The path passes through new and new/deeper, climbs back out and then goes beneath file, which
  // is a regular file and can hold no directory. Neither new nor anything in it may remain in the
  // listing.
  RunResult under = RunQvltool(dir.path(), {"init", "new/deeper/../../file/drive"});
  EXPECT_EQ(under.exitCode, 1);
  EXPECT_EQ(ListDirectory(dir.path()), (std::vector<std::string>{"empty", "file"}));
}

// `check` where there is no drive says so once, with the command that makes
// one in the directory as it was given; following it makes the drive check.
TEST(QvltoolCommandTest, CheckWhereThereIsNoDriveNamesTheInitThatMakesOne) {
  TempDir dir;
  // The name with a space is there for the quoting: the command that check prints must work when
  // pasted into a shell. The argument lists below need no quotes, as they go to the program
  // already split.
  for (const char* name : {"here", "empty", "a b"}) std::filesystem::create_directory(PathOf(dir / name));
  const std::string missing = "QVL.CTL and QVL.DAT are both missing: quovalen stops with error 2; ";
  struct Case {
    std::string cwd;
    // init holds the arguments of the command that the expected output recommends; keep the two in
    // step.
    std::vector<std::string> check, init;
    std::string out;
  } cases[] = {
      // clang-format off
      {dir / "here", {"check"}, {"init"},
       "error: there is no drive here: " + missing + "`qvltool init` writes a starter drive\n"
       "quovalen would stop or do harm in .: 1 problem to mend first\n"},
      {dir.path(), {"check", "empty"}, {"init", "empty"},
       "error: there is no drive in empty: " + missing + "`qvltool init empty` writes a starter drive\n"
       "quovalen would stop or do harm in empty: 1 problem to mend first\n"},
      {dir.path(), {"check", "a b"}, {"init", "a b"},
       "error: there is no drive in a b: " + missing + "`qvltool init \"a b\"` writes a starter drive\n"
       "quovalen would stop or do harm in a b: 1 problem to mend first\n"},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.check.back());
    RunResult check = RunQvltool(c.cwd, c.check);
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_EQ(check.out, c.out);
    EXPECT_EQ(check.err, "");
    // Follows the advice just printed, then checks the same directory again, which must now pass.
    ASSERT_EQ(RunQvltool(c.cwd, c.init).exitCode, 0);
    EXPECT_EQ(RunQvltool(c.cwd, c.check).exitCode, 0);
  }
}

// An edit of a QVL.DAT whose last record is cut short says so as `check` does
// and changes nothing: no door is added over the cut record, none pledged.
TEST(QvltoolCommandTest, AnEditOfADoorFileCutShortChangesNothing) {
  TempDir dir;
  ASSERT_EQ(RunQvltool(dir.path(), {"init"}).exitCode, 0);
  // One whole record and 437 of the second one's 438 bytes, so the file is a single byte short of
  // being valid.
  const std::string cut = DoorFile({{"A", 0, 30}}) + std::string(437, '\0');
  WriteFile(dir / "QVL.DAT", cut);
  const std::string control = ReadFile(dir / "QVL.CTL");
  const std::string said =
      "QVL.DAT ends inside record 2: quovalen stops with error 100; rebuild it with qvltool dump "
      "and build";
  RunResult check = RunQvltool(dir.path(), {"check"});
  EXPECT_NE(check.out.find("error: " + said + "\n"), std::string::npos) << check.out;
  // Slot 2 is the cut record and slot 1 a whole one. Both are refused, because quovalen stops on
  // such a file whichever door is edited.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"pledge", "2", "5"},
                                             {"pledge", "1", "5"},
                                             {"pay", "1", "5"},
                                             {"pledge", "1", "5", "--from", "Jo"},
                                             {"set", "2", "name=B"},
                                             {"set", "1", "cost=40"}}) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    RunResult edit = RunQvltool(dir.path(), args);
    EXPECT_EQ(edit.exitCode, 1);
    EXPECT_EQ(edit.err, "qvltool: " + said + "; nothing was changed\n");
    EXPECT_EQ(edit.out, "");
    EXPECT_EQ(ReadFile(dir / "QVL.DAT"), cut);
    EXPECT_EQ(ReadFile(dir / "QVL.CTL"), control);
    // The lock file may stay, but there must be no QVLEDGER.CSV: the pledge with --from must be
    // refused before its ledger entry is written.
    EXPECT_EQ(ListDirectory(dir.path()), (std::vector<std::string>{"QVL.CTL", "QVL.DAT", "QVL.LCK"}));
  }
  // A whole file of one record: the count agrees with it.
  WriteFile(dir / "QVL.DAT", DoorFile({{"A", 0, 30}}));
  // The same command as the first one above, now on a file that ends at a record's edge: slot 2 is
  // merely past the end, and the message says how to add it.
  RunResult past = RunQvltool(dir.path(), {"pledge", "2", "5"});
  EXPECT_EQ(past.exitCode, 1);
  EXPECT_EQ(past.err, "qvltool: slot 2 is past the end of QVL.DAT (1 record); `qvltool set 2 name=...` adds it\n");
}

TEST(QvltoolCommandTest, InitDumpBuildAndTheProgram) {
  TempDir dir;
  ASSERT_EQ(RunQvltool(dir.path(), {"init"}).exitCode, 0);
  RunResult again = RunQvltool(dir.path(), {"init"});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.err.find("--force"), std::string::npos);
  EXPECT_EQ(RunQvltool(dir.path(), {"init", "--force"}).exitCode, 0);

  RunResult dump = RunQvltool(dir.path(), {"dump"});
  ASSERT_EQ(dump.exitCode, 0);
  EXPECT_NE(dump.out.find("bulletin_dir = \".\"\n"), std::string::npos);
  ASSERT_EQ(RunQvltool(dir.path(), {"dump", ".", "-o", "drive.toml"}).exitCode, 0);
  // The same drive dumped to standard output and to a file must give the same bytes.
  EXPECT_EQ(ReadFile(dir / "drive.toml"), dump.out);

  // Taken after the second init and before the build, so that the comparison shows build
  // reproducing both files from their own dump.
  std::string control = ReadFile(dir / "QVL.CTL"), doors = ReadFile(dir / "QVL.DAT");
  ASSERT_EQ(RunQvltool(dir.path(), {"build", "--force", "drive.toml"}).exitCode, 0);
  EXPECT_EQ(ReadFile(dir / "QVL.CTL"), control);
  EXPECT_EQ(ReadFile(dir / "QVL.DAT"), doors);

  RunResult run = RunProgram(QuovalenBinary(), dir.path());
  EXPECT_EQ(run.exitCode, 0);
  // The starter drive's bulletin_dir is a dot, shown here as a DOS path. The names are padded to
  // 13 columns so that the words after them line up, and the lines end in CR LF.
  EXPECT_EQ(run.err, ".\\QVLCOL.ANS   created.\r\n.\\QVLPLAIN.ASC created.\r\n");
}

TEST(QvltoolCommandTest, UsageAndHelp) {
  TempDir dir;
  EXPECT_EQ(RunQvltool(dir.path(), {}).exitCode, 2);
  EXPECT_EQ(RunQvltool(dir.path(), {"frobnicate"}).exitCode, 2);
  // The input does not exist either, yet the exit code is 2 for wrong usage and not 1 for a failed
  // run, as with show further down: the arguments are judged before the file is opened.
  EXPECT_EQ(RunQvltool(dir.path(), {"render", "x.ans"}).exitCode, 2);  // -o is required
  for (const char* sub : {"init", "dump", "build", "show", "render"}) {
    RunResult help = RunQvltool(dir.path(), {sub, "--help"});
    EXPECT_EQ(help.exitCode, 0) << sub;
    EXPECT_NE(help.out.find(sub), std::string::npos) << sub;
  }
  EXPECT_EQ(RunQvltool(dir.path(), {"show", "missing.ans"}).exitCode, 1);

  // qvltool's and each command's usage: the same for -h, -? and DOS's /?,
  // each line within 80 columns, and nothing made.
  for (const char* sub : {"", "init", "dump", "build", "pledge", "pay", "set", "pledges", "check", "show", "render"}) {
    std::vector<std::string> command;
    // The empty name stands for qvltool itself, which gets --help as its only argument.
    if (*sub) command.push_back(sub);
    command.push_back("--help");
    RunResult help = RunQvltool(dir.path(), command);
    SCOPED_TRACE(sub);
    EXPECT_EQ(help.exitCode, 0);
    // For a command the prefix is empty, which matches anything; only qvltool's own help has to
    // begin with these words.
    EXPECT_EQ(help.out.rfind(*sub ? "" : "qvltool: makes", 0), 0u) << help.out;
    EXPECT_NE(help.out.find(std::string("Usage: qvltool ") + sub), std::string::npos) << help.out;
    // Walks the text from newline to newline; end - start is the line's length in bytes without
    // the newline.
    for (size_t start = 0, end; (end = help.out.find('\n', start)) != std::string::npos; start = end + 1)
      EXPECT_LE(end - start, 80u) << help.out.substr(start, end - start);
    for (const char* asked : {"-h", "-?", "/?"}) {
      // The help flag is the last argument with or without a command before it, so replacing that
      // one serves both.
      command.back() = asked;
      RunResult same = RunQvltool(dir.path(), command);
      EXPECT_EQ(same.exitCode, 0) << asked;
      EXPECT_EQ(same.out, help.out) << asked;
    }
  }

  // The version alone, whole, and nothing made.
  RunResult version = RunQvltool(dir.path(), {"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "qvltool 1.0.0\n");
  EXPECT_EQ(version.err, "");
  // Covers every run of this test, the failed ones too: none of them may have left a file.
  EXPECT_TRUE(ListDirectory(dir.path()).empty());
}

TEST(QvltoolShowTest, CodePageAndEscapes) {
  // Holds two colour sequences, which are to be obeyed, and two things that are to be shown
  // instead: a clear-screen sequence, whose escape byte appears as a left arrow, and a bell, which
  // appears as a bullet.
  std::string bulletin = "\x1b[1;34m\xc4\xc4 A\x1b[0m\r\n\x1b[2J\x07\r\n";
  EXPECT_EQ(ShowBulletin(bulletin, false), "\x1b[1;34m\u2500\u2500 A\x1b[0m\r\n\u2190[2J\u2022\r\n");
  // With true the colour sequences are dropped, while the clear-screen sequence stays visible as
  // text and the line ends stay CR LF.
  EXPECT_EQ(ShowBulletin(bulletin, true), "\u2500\u2500 A\r\n\u2190[2J\u2022\r\n");
}

}  // namespace
