/*
 * Feeds drop file text to ParseDropFile and checks both the message it returns, empty when the
 * file is accepted, and the fields it puts in DropInfo. Builders give a good file as a list of
 * lines; a test overwrites one entry by index or cuts the list, joins it into text and parses
 * that. The index is always one less than the line number in the messages, so adding or moving a
 * line in a builder shifts what the tests below it touch.
 */
#include "qvldoor/drop_file.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Each line gets the ending, the last one too, so the text never stops in the middle of a line.
// Passing "\n" as `end` gives the same file with bare line feeds.
std::string Lines(const std::vector<std::string>& lines, const char* end = "\r\n") {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

std::vector<std::string> Door32Lines() {
  return {"2", "7", "38400", "Board 1.0", "42", "Jane Caller", "Janey", "20", "45", "1", "3"};
}

// The first 31 entries are the older form by themselves. The tests rely on these places: index 9
// the user's name, 17 the seconds left, 19 the graphics, 20 the page length and 25 the user
// record.
std::vector<std::string> DoorSysLines(bool full) {
  std::vector<std::string> lines = {"COM1:", "38400", "8", "5", "38400", "Y", "Y", "Y", "Y", "Bo Real", "Town",
                                    "1", "1", "pw", "10", "1", "01/01/26", "1800", "30", "GR", "23", "N", "1", "1",
                                    "01/01/99", "9", "Z", "0", "0", "0", "0"};
  if (full)
    for (const char* more : {"01/01/70", "C:\\", "C:\\", "Sysop", "Bobo", "00:00", "Y", "N", "Y", "7", "0",
                             "01/01/26", "10:00", "09:00", "99", "0", "0", "0", "none", "1", "0"})
      lines.push_back(more);
  return lines;
}

TEST(DropFile, Door32SysGivesTheCallerAndTheSocket) {
  DropInfo info;
  // ASSERT rather than EXPECT: after a refusal the fields below would tell nothing.
  ASSERT_EQ(ParseDropFile(Lines(Door32Lines()), info).message, "");
  EXPECT_EQ(info.form, "DOOR32.SYS");
  EXPECT_EQ(info.comm, CommType::Telnet);
  EXPECT_EQ(info.handle, 7);
  EXPECT_EQ(info.userRecord, 42);
  EXPECT_EQ(info.realName, "Jane Caller");
  EXPECT_EQ(info.alias, "Janey");
  EXPECT_EQ(info.secondsLeft, 45 * 60);
  EXPECT_TRUE(info.ansi);
  EXPECT_EQ(info.node, 3);
  // None of the eleven lines gives a page length, so 24 is what a caller has when the form is
  // silent about it.
  EXPECT_EQ(info.pageLength, 24);
}

TEST(DropFile, DoorSysInBothFormsAndLineEnds) {
  for (bool full : {true, false})
    for (const char* end : {"\r\n", "\n"}) {
      // A new DropInfo for each of the four combinations, so a value left by one cannot pass for a
      // result of the next.
      DropInfo info;
      ASSERT_EQ(ParseDropFile(Lines(DoorSysLines(full), end), info).message, "");
      EXPECT_EQ(info.form, full ? "DOOR.SYS (52 lines)" : "DOOR.SYS (31 lines)");
      EXPECT_EQ(info.comm, CommType::Serial);
      EXPECT_EQ(info.node, 5);
      EXPECT_EQ(info.realName, "Bo Real");
      EXPECT_EQ(info.alias, full ? "Bobo" : "Bo Real");  // the older form has no alias
      EXPECT_EQ(info.secondsLeft, 1800);
      EXPECT_TRUE(info.ansi);
      EXPECT_EQ(info.pageLength, 23);
      EXPECT_EQ(info.userRecord, 9);
    }
  std::vector<std::string> local = DoorSysLines(true);
  local[0] = "COM0:";
  local[19] = "NG";
  DropInfo info;
  // The byte 0x1A is the old DOS end-of-file mark. Standing after the last line end, it must not
  // get the file refused.
  ASSERT_EQ(ParseDropFile(Lines(local) + "\x1a", info).message, "");
  EXPECT_EQ(info.comm, CommType::Local);
  EXPECT_FALSE(info.ansi);
}

struct Broken {
  bool door32;
  size_t line;  // from 1; 0: the file is cut after `cut` lines
  // Replaces the whole line, without its line ending.
  std::string holds;
  // The full text expected, compared exactly: a change of wording in the parser has to be made
  // here too.
  std::string message;
  // Last and with a default, so that only the rows that shorten the file need to give it.
  size_t cut = 0;
};

// The value is quoted back in a form fit to show: the escape byte in "\x1b[2J" comes out as a dot.
// A line that is too long is reported by its length, 300 against 255, and not quoted.
TEST(DropFile, EachLineThatIsWrongIsNamedWithWhatItHolds) {
  const Broken cases[] = {
      {true, 1, "3", "DOOR32.SYS line 1 (comm type: 0 local, 1 serial, 2 telnet) holds '3'; it must be a number from 0 to 2"},
      {true, 5, "-1", "DOOR32.SYS line 5 (user record number) holds '-1'; it must be a number from 0 to 999999999"},
      {true, 9, "1.5", "DOOR32.SYS line 9 (time left in minutes) holds '1.5'; it must be a whole number"},
      {true, 9, "", "DOOR32.SYS line 9 (time left in minutes) holds ''; it must be a whole number"},
      {true, 10, "5", "DOOR32.SYS line 10 (emulation: 0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 MaxGraphics) holds '5'; it must be a number from 0 to 4"},
      {true, 11, "\x1b[2J", "DOOR32.SYS line 11 (node) holds '.[2J'; it must be a number from 0 to 9999"},
      {true, 7, std::string(300, 'a'), "DOOR32.SYS line 7 (alias) is 300 characters long, more than a drop file's 255"},
      {true, 0, "", "DOOR32.SYS has 8 lines; line 9 (time left in minutes) is missing", 8},
      {false, 1, "COMX:", "DOOR.SYS (52 lines) line 1 (comm port, COM0: local) holds 'COMX:'; it must be COM0: to COM99:"},
      {false, 1, "COM100:", "DOOR.SYS (52 lines) line 1 (comm port, COM0: local) holds 'COM100:'; it must be COM0: to COM99:"},
      {false, 4, "node", "DOOR.SYS (52 lines) line 4 (node) holds 'node'; it must be a number from 0 to 9999"},
      {false, 18, "1.5", "DOOR.SYS (52 lines) line 18 (seconds left) holds '1.5'; it must be a whole number"},
      {false, 20, "RIP", "DOOR.SYS (52 lines) line 20 (graphics: GR, NG or 7E) holds 'RIP'; it must be GR (ANSI), NG or 7E"},
      {false, 21, "300", "DOOR.SYS (52 lines) line 21 (page length) holds '300'; it must be a number from 0 to 255"},
      {false, 26, "", "DOOR.SYS (52 lines) line 26 (user record number) holds ''; it must be a number from 0 to 999999999"},
      {false, 0, "", "DOOR.SYS (31 lines) has 25 lines; line 26 (user record number) is missing", 25},
  };
  for (const Broken& c : cases) {
    std::vector<std::string> lines = c.door32 ? Door32Lines() : DoorSysLines(true);
    if (c.line > 0) lines[c.line - 1] = c.holds;
    if (c.cut > 0) lines.resize(c.cut);
    DropInfo info;
    EXPECT_EQ(ParseDropFile(Lines(lines), info).message, c.message);
  }
  DropInfo info;
  EXPECT_EQ(ParseDropFile("", info).message, "the drop file is empty");
}

TEST(DropFile, ACallerWithNoNameAtAllIsRefused) {
  std::vector<std::string> door32 = Door32Lines();
  // A lone space counts as no name, just as the empty alias below does.
  door32[5] = " ";
  door32[6] = "";
  DropInfo info;
  EXPECT_EQ(ParseDropFile(Lines(door32), info).message,
            "DOOR32.SYS line 7 (alias) holds ''; it must not be empty when line 6 (real name) is empty too");
  std::vector<std::string> full = DoorSysLines(true);
  full[9] = "";
  full[35] = "";
  EXPECT_EQ(ParseDropFile(Lines(full), info).message,
            "DOOR.SYS (52 lines) line 36 (alias) holds ''; it must not be empty when line 10 (user's name) is empty too");
  std::vector<std::string> older = DoorSysLines(false);
  older[9] = "";
  EXPECT_EQ(ParseDropFile(Lines(older), info).message, "DOOR.SYS (31 lines) line 10 (user's name) holds ''; it must not be empty");
}

// What one line holds as boards write it, and what the door makes of it.
struct Liberal {
  bool door32;
  // From 1, with no 0 for "none" as in Broken: the loop subtracts one without a check.
  size_t line;
  std::string holds;
  // In seconds for both forms, so an untouched DOOR32.SYS row expects 45 * 60.
  long secondsLeft;
  std::string alias, realName;
  CommType comm;
};

TEST(DropFile, WhatBoardsWriteIsReadAsTheyMeanIt) {
  // A day is 86400 seconds. 90000 is cut to that while 32767 passes unchanged, and 123456789012,
  // too big for 32 bits, must be held to the limit too, not wrapped or refused.
  const Liberal cases[] = {
      // Time left out of range: held within a day, none left read as none.
      {true, 9, "99999", 24 * 3600, "Janey", "Jane Caller", CommType::Telnet},
      {true, 9, "-5", 0, "Janey", "Jane Caller", CommType::Telnet},
      {true, 9, "0", 0, "Janey", "Jane Caller", CommType::Telnet},
      {true, 9, "123456789012", 24 * 3600, "Janey", "Jane Caller", CommType::Telnet},
      {false, 18, "32767", 32767, "Bobo", "Bo Real", CommType::Serial},
      {false, 18, "90000", 24 * 3600, "Bobo", "Bo Real", CommType::Serial},
      {false, 18, "-1", 0, "Bobo", "Bo Real", CommType::Serial},
      // One name stands for the other.
      {true, 7, "", 45 * 60, "Jane Caller", "Jane Caller", CommType::Telnet},
      {true, 6, "  ", 45 * 60, "Janey", "Janey", CommType::Telnet},
      {false, 36, "", 1800, "Bo Real", "Bo Real", CommType::Serial},
      {false, 10, "", 1800, "Bobo", "Bobo", CommType::Serial},
      // COMn with or without its colon, in any case.
      {false, 1, "COM0", 1800, "Bobo", "Bo Real", CommType::Local},
      {false, 1, "com0:", 1800, "Bobo", "Bo Real", CommType::Local},
      {false, 1, "Com1", 1800, "Bobo", "Bo Real", CommType::Serial},
      {false, 1, " COM2: ", 1800, "Bobo", "Bo Real", CommType::Serial},
  };
  for (const Liberal& c : cases) {
    SCOPED_TRACE("line " + std::to_string(c.line) + " " + c.holds);
    std::vector<std::string> lines = c.door32 ? Door32Lines() : DoorSysLines(true);
    lines[c.line - 1] = c.holds;
    DropInfo info;
    ASSERT_EQ(ParseDropFile(Lines(lines), info).message, "");
    // All four fields are checked in each row, so a changed line must also leave the others as
    // they were.
    EXPECT_EQ(info.secondsLeft, c.secondsLeft);
    EXPECT_EQ(info.alias, c.alias);
    EXPECT_EQ(info.realName, c.realName);
    EXPECT_EQ(info.comm, c.comm);
  }
}

TEST(DropFile, WwivsSecondsOnTheMinutesLineAreReadAsSeconds) {
  std::vector<std::string> lines = Door32Lines();
  lines[3] = "WWIV 5.9.0.3";
  // As seconds this is 4 hours 13 minutes. Taken as minutes it would be 910800 seconds and come
  // out as a full day.
  lines[8] = "15180";
  DropInfo info;
  ASSERT_EQ(ParseDropFile(Lines(lines, "\n"), info).message, "");
  EXPECT_EQ(info.secondsLeft, 15180);
  // The limit of a day holds for a time read as seconds too.
  lines[8] = "999999";
  ASSERT_EQ(ParseDropFile(Lines(lines, "\n"), info).message, "");
  EXPECT_EQ(info.secondsLeft, 24 * 3600);
  // Any other board's 15180 is minutes, more than a day.
  lines[3] = "Synchronet 3.20a";
  lines[8] = "15180";
  ASSERT_EQ(ParseDropFile(Lines(lines, "\n"), info).message, "");
  EXPECT_EQ(info.secondsLeft, 24 * 3600);
}

TEST(DropFile, LineTwoIsReadOnlyForTheSocket) {
  for (const char* holds : {"-1", "0", "x", ""}) {
    SCOPED_TRACE(holds);
    std::vector<std::string> lines = Door32Lines();
    lines[1] = holds;
    DropInfo info;
    ASSERT_EQ(ParseDropFile(Lines(lines), info).message, "");
    // Both "-1" and text that is no number leave the handle at -1, so only handleRead tells the
    // two apart.
    EXPECT_EQ(info.handle, std::string(holds) == "0" ? 0 : -1);
    bool readable = std::string(holds) == "-1" || std::string(holds) == "0";
    EXPECT_EQ(info.handleRead.message, readable ? "" : "DOOR32.SYS line 2 (comm or socket handle) holds '" + std::string(holds) +
                                                    "'; it must be a number from 0 to 999999999");
  }
}

TEST(DropFile, AByteOrderMarkBeforeTheFirstLineIsSkipped) {
  DropInfo info;
  ASSERT_EQ(ParseDropFile("\xEF\xBB\xBF" + Lines(Door32Lines()), info).message, "");
  EXPECT_EQ(info.comm, CommType::Telnet);
  // The same DropInfo is used again, so "Bobo" below also shows that the second parse replaces the
  // first one's alias.
  ASSERT_EQ(ParseDropFile("\xEF\xBB\xBF" + Lines(DoorSysLines(true)), info).message, "");
  EXPECT_EQ(info.form, "DOOR.SYS (52 lines)");
  EXPECT_EQ(info.alias, "Bobo");
}

}  // namespace
