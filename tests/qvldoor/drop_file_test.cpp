/*
 * Checks how the text of a board's drop file becomes the caller's details in a DropInfo, or a
 * message naming the line that is wrong. A list function gives one good set of lines for a layout;
 * a test changes or cuts its own copy, Lines joins it into a file's bytes, and ParseDropFile reads
 * them. An empty message means success, so it is asserted before the fields are read. Without a
 * file name the content decides between DOOR32.SYS and DOOR.SYS; the classic layouts are chosen by
 * the name passed as third argument. The tests share no state.
 */
#include "qvldoor/drop_file.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Every line gets the line end, the last one too: {"2", "7"} becomes "2\r\n7\r\n". An empty string
// in the list therefore still counts as a line, which the rows with an empty `holds` depend on; an
// empty list gives an empty text.
std::string Lines(const std::vector<std::string>& lines, const char* end = "\r\n") {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

std::vector<std::string> Door32Lines() {
  return {"2", "7", "38400", "Board 1.0", "42", "Jane Caller", "Janey", "20", "45", "1", "3"};
}

std::vector<std::string> DoorSysLines(bool full) {
  std::vector<std::string> lines = {
      "COM1:",    "38400", "8",  "5",  "38400", "Y", "Y", "Y", "Y",        "Bo Real", "Town", "1", "1", "pw", "10", "1",
      "01/01/26", "1800",  "30", "GR", "23",    "N", "1", "1", "01/01/99", "9",       "Z",    "0", "0", "0",  "0"};
  if (full)
    for (const char* more : {"01/01/70", "C:\\",  "C:\\",  "Sysop", "Bobo", "00:00", "Y", "N",    "Y", "7", "0",
                             "01/01/26", "10:00", "09:00", "99",    "0",    "0",     "0", "none", "1", "0"})
      lines.push_back(more);
  return lines;
}

TEST(DropFile, Door32SysGivesTheCallerAndTheSocket) {
  DropInfo info;
  ASSERT_EQ(ParseDropFile(Lines(Door32Lines()), info).message, "");
  EXPECT_EQ(info.form, "DOOR32.SYS");
  EXPECT_EQ(info.comm, CommType::Telnet);
  EXPECT_EQ(info.handle, 7);
  EXPECT_EQ(info.userRecord, 42);
  EXPECT_EQ(info.realName, "Jane Caller");
  EXPECT_EQ(info.alias, "Janey");
  // The line holds minutes and the field holds seconds: 45 becomes 2700.
  EXPECT_EQ(info.secondsLeft, 45 * 60);
  EXPECT_TRUE(info.ansi);
  EXPECT_EQ(info.node, 3);
  // None of the eleven lines gives a page length, so 24 is what the parser fills in by itself.
  EXPECT_EQ(info.pageLength, 24);
}

TEST(DropFile, DoorSysInBothFormsAndLineEnds) {
  for (bool full : {true, false})
    for (const char* end : {"\r\n", "\n"}) {
      // A new DropInfo for each of the four combinations, so no value can be left over from the
      // one before.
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
  // The byte after the last line end is Ctrl-Z, the end-of-file mark of DOS text files; it must
  // not make the parser refuse the file.
  ASSERT_EQ(ParseDropFile(Lines(local) + "\x1a", info).message, "");
  EXPECT_EQ(info.comm, CommType::Local);
  EXPECT_FALSE(info.ansi);
}

// One fault put into an otherwise good file, and the whole message it must give.
struct Broken {
  bool door32;
  size_t line;  // from 1; 0: the file is cut after `cut` lines
  std::string holds;
  std::string message;
  // Last and with a default, so that a row which changes a line can leave it out; 0 keeps all the
  // lines.
  size_t cut = 0;
};

TEST(DropFile, EachLineThatIsWrongIsNamedWithWhatItHolds) {
  // The messages are compared whole, so their wording is fixed here. An escape byte is shown as
  // '.', so the message does not pass on the control code; a line of 300 characters is reported by
  // its length and not quoted; a file cut short is reported by the first line the parser needs and
  // lacks. A DOOR.SYS cut from 52 lines to 25 is named as the 31-line form, since it is too short
  // for the long one.
  const Broken cases[] = {
      // clang-format off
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
      // clang-format on
  };
  for (const Broken& c : cases) {
    std::vector<std::string> lines = c.door32 ? Door32Lines() : DoorSysLines(true);
    // The test for 0 is needed: with a row that only cuts, `line - 1` would wrap round to a huge
    // index.
    if (c.line > 0) lines[c.line - 1] = c.holds;
    if (c.cut > 0) lines.resize(c.cut);
    DropInfo info;
    EXPECT_EQ(ParseDropFile(Lines(lines), info).message, c.message);
  }
  DropInfo info;
  // With no content there is no form or line to name, so the message stands alone.
  EXPECT_EQ(ParseDropFile("", info).message, "the drop file is empty");
}

// One name may stand in for the other, so the parser refuses only when nothing is left to call the
// caller by. The message names the alias line and points to the other name's line as well.
TEST(DropFile, ACallerWithNoNameAtAllIsRefused) {
  std::vector<std::string> door32 = Door32Lines();
  door32[5] = " ";
  door32[6] = "";
  DropInfo info;
  EXPECT_EQ(ParseDropFile(Lines(door32), info).message,
            "DOOR32.SYS line 7 (alias) holds ''; it must not be empty when line 6 (real name) is empty too");
  std::vector<std::string> full = DoorSysLines(true);
  full[9] = "";
  full[35] = "";
  EXPECT_EQ(
      ParseDropFile(Lines(full), info).message,
      "DOOR.SYS (52 lines) line 36 (alias) holds ''; it must not be empty when line 10 (user's name) is empty too");
  // The 31-line form has just the one name, so the message has no second line to point to.
  std::vector<std::string> older = DoorSysLines(false);
  older[9] = "";
  EXPECT_EQ(ParseDropFile(Lines(older), info).message,
            "DOOR.SYS (31 lines) line 10 (user's name) holds ''; it must not be empty");
}

// What one line holds as boards write it, and what the door makes of it.
struct Liberal {
  bool door32;
  size_t line;
  std::string holds;
  long secondsLeft;
  std::string alias, realName;
  CommType comm;
};

TEST(DropFile, WhatBoardsWriteIsReadAsTheyMeanIt) {
  // A number out of range is not an error on the time lines, as it is on others such as the node.
  // 99999 minutes and 90000 seconds both become 86400, and -5 becomes 0. 123456789012 does not fit
  // in 32 bits and must still come out as a full day, not as a wrapped number. 32767 seconds is
  // under a day and stays.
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
    // `line` counts from 1 and no row here uses 0, so the index needs no guard.
    lines[c.line - 1] = c.holds;
    DropInfo info;
    ASSERT_EQ(ParseDropFile(Lines(lines), info).message, "");
    EXPECT_EQ(info.secondsLeft, c.secondsLeft);
    EXPECT_EQ(info.alias, c.alias);
    EXPECT_EQ(info.realName, c.realName);
    EXPECT_EQ(info.comm, c.comm);
  }
}

TEST(DropFile, WwivsSecondsOnTheMinutesLineAreReadAsSeconds) {
  std::vector<std::string> lines = Door32Lines();
  lines[3] = "WWIV 5.9.0.3";
  lines[8] = "15180";
  DropInfo info;
  ASSERT_EQ(ParseDropFile(Lines(lines, "\n"), info).message, "");
  EXPECT_EQ(info.secondsLeft, 15180);
  lines[8] = "999999";
  ASSERT_EQ(ParseDropFile(Lines(lines, "\n"), info).message, "");
  EXPECT_EQ(info.secondsLeft, 24 * 3600);
  // Any other board's 15180 is minutes, more than a day.
  lines[3] = "Synchronet 3.20a";
  lines[8] = "15180";
  ASSERT_EQ(ParseDropFile(Lines(lines, "\n"), info).message, "");
  EXPECT_EQ(info.secondsLeft, 24 * 3600);
}

// A bad handle does not fail the parse: its message is kept apart in handleRead, so a call that
// does not need the socket can go on, and one that does can still say what is wrong.
TEST(DropFile, LineTwoIsReadOnlyForTheSocket) {
  for (const char* holds : {"-1", "0", "x", ""}) {
    SCOPED_TRACE(holds);
    std::vector<std::string> lines = Door32Lines();
    lines[1] = holds;
    DropInfo info;
    ASSERT_EQ(ParseDropFile(Lines(lines), info).message, "");
    // -1 stands both for a line that says -1 and for one that cannot be read; only
    // handleRead.message tells the two apart. 0 is a real handle and must not be taken for none.
    EXPECT_EQ(info.handle, std::string(holds) == "0" ? 0 : -1);
    // "-1" is accepted without a message although the message's own range starts at 0.
    bool readable = std::string(holds) == "-1" || std::string(holds) == "0";
    EXPECT_EQ(info.handleRead.message, readable
                                           ? ""
                                           : "DOOR32.SYS line 2 (comm or socket handle) holds '" + std::string(holds) +
                                                 "'; it must be a number from 0 to 999999999");
  }
}

TEST(DropFile, AByteOrderMarkBeforeTheFirstLineIsSkipped) {
  DropInfo info;
  ASSERT_EQ(ParseDropFile("\xEF\xBB\xBF" + Lines(Door32Lines()), info).message, "");
  EXPECT_EQ(info.comm, CommType::Telnet);
  ASSERT_EQ(ParseDropFile("\xEF\xBB\xBF" + Lines(DoorSysLines(true)), info).message, "");
  EXPECT_EQ(info.form, "DOOR.SYS (52 lines)");
  EXPECT_EQ(info.alias, "Bobo");
}

// The drop files' lines, as many to a row as fit, in the order the boards write them.
// clang-format off
// The classic layouts line by line, with callers of our own: RBBS's
// DORINFOx.DEF (13 lines), WWIV's CHAIN.TXT (its first 31 lines as its
// definition file lists them), Spitfire's SFDOORS.DAT (32 lines), Wildcat's
// CALLINFO.BBS (36 lines).
std::vector<std::string> DorinfoLines() {
  return {"Harbour Lights", "Dana", "Keeper", "COM1", "38400 BAUD,N,8,1", "0", "Mara",
          "Quint", "Harbour Town", "1", "30", "60", "-1"};
}

std::vector<std::string> ChainLines() {
  return {"3",   "JANEY",       "Jane Caller", "",     "30",         "F",     "0.00",       "12/20/26",
          "80",  "30",          "50",          "0",    "0",          "0",     "1",          "5400.00",
          "C:\\WWIV\\GFILES\\", "C:\\WWIV\\DATA\\", "261220.LOG", "38400", "1", "Test Board", "Sysop",
          "36000", "60", "0", "0", "0", "0", "8N1", "38400"};
}

std::vector<std::string> SfdoorsLines() {
  return {"14", "Wen Liu", "secret", "Wen", "0", "0", "45", "36000", "C:\\SF\\", "TRUE", "10", "0", "0", "60",
          "35000", "0", "FALSE", "FALSE", "FALSE", "38400", "FALSE", "1", "1", "2", "0", "0", "0", "0", "0", "0",
          "555-0100", "Springfield"};
}

std::vector<std::string> CallinfoLines() {
  return {"Ivy North", "3", "Lakeside", "30", "50", "COLOR", "secret", "21", "600", "10:00", "10:00 12/20/26",
          "ABC", "0", "100", "0", "1000", "555-0100", "12/20/26 10:00", "EXPERT", "All", "12/01/26", "40", "22",
          "100", "1", "2", "8", "REMOTE", "COM1", "01/01/70", "38400", "FALSE", "Normal Connection",
          "12/20/26 10:00", "4", "0"};
}
// clang-format on

struct Classic {
  std::string name;  // the file's name, as the board gives it
  std::string bytes;
  // The layout's name as messages give it, in capitals however the board wrote the file's name.
  std::string form;
  CommType comm;
  // 0 where the layout has no such line, as in DORINFOx.DEF; `node` is 0 for the same reason in
  // CHAIN.TXT.
  long userRecord;
  std::string alias, realName;
  long node, secondsLeft;
  bool ansi;
  int pageLength;
};

// `lines` with line `n` (from 1) holding `holds`.
std::vector<std::string> With(std::vector<std::string> lines, size_t n, const std::string& holds) {
  // The list was passed by value, so the caller's copy stays as it was and calls can be nested to
  // change several lines. `n` must be from 1 to the number of lines; nothing checks it.
  lines[n - 1] = holds;
  return lines;
}

TEST(DropFile, EachClassicLayoutIsReadByItsName) {
  std::vector<std::string> local = With(With(DorinfoLines(), 4, "COM0"), 10, "0");
  local.pop_back();  // no 13th line, as some boards write it
  std::vector<std::string> wwivChain = ChainLines();
  wwivChain[15] = "    5400.00";
  const Classic cases[] = {
      // clang-format off
      {"DORINFO1.DEF", Lines(DorinfoLines()), "DORINFO1.DEF", CommType::Serial, 0, "Mara Quint", "Mara Quint", 1, 3600,
       true, 24},
      // The node in the name: 1 to 9, A for 10 to Z for 35, 0 for 10 as
      // ENiGMA names it; any case.
      {"dorinfoc.def", Lines(local, "\n"), "DORINFOC.DEF", CommType::Local, 0, "Mara Quint", "Mara Quint", 12, 3600,
       false, 24},
      {"DORINFOZ.DEF", Lines(DorinfoLines()), "DORINFOZ.DEF", CommType::Serial, 0, "Mara Quint", "Mara Quint", 35,
       3600, true, 24},
      {"DorInfo9.Def", Lines(DorinfoLines()), "DORINFO9.DEF", CommType::Serial, 0, "Mara Quint", "Mara Quint", 9,
       3600, true, 24},
      // WWIV with aliases: the alias on line 7, line 8 empty. ENiGMA½: the
      // user name's first word on both lines, graphics 2, COM1.
      {"dorinfo1.def", Lines(With(With(DorinfoLines(), 7, "MARA"), 8, "")), "DORINFO1.DEF", CommType::Serial, 0,
       "MARA", "MARA", 1, 3600, true, 24},
      {"DORINFO0.DEF", Lines(With(With(With(With(DorinfoLines(), 7, "rosa"), 8, "rosa"), 10, "2"), 12, "546")),
       "DORINFO0.DEF", CommType::Serial, 0, "rosa", "rosa", 10, 546 * 60, true, 24},
      // CHAIN.TXT as its definition file lists it, and as WWIV writes it on
      // Linux, LF line ends and its seconds "%8ld.00"; a local caller.
      {"CHAIN.TXT", Lines(ChainLines()), "CHAIN.TXT", CommType::Serial, 3, "JANEY", "Jane Caller", 0, 5400, false, 30},
      {"chain.txt", Lines(wwivChain, "\n"), "CHAIN.TXT", CommType::Serial, 3, "JANEY", "Jane Caller", 0, 5400, false,
       30},
      {"Chain.Txt", Lines(With(With(With(ChainLines(), 14, "1"), 15, "0"), 10, "0")), "CHAIN.TXT", CommType::Local, 3,
       "JANEY", "Jane Caller", 0, 5400, true, 24},
      {"SFDOORS.DAT", Lines(SfdoorsLines()), "SFDOORS.DAT", CommType::Local, 14, "Wen Liu", "Wen Liu", 2, 2700, true,
       24},
      {"sfdoors.dat", Lines(With(With(SfdoorsLines(), 5, "38400"), 10, "false"), "\n"), "SFDOORS.DAT",
       CommType::Serial, 14, "Wen Liu", "Wen Liu", 2, 2700, false, 24},
      {"CALLINFO.BBS", Lines(CallinfoLines()), "CALLINFO.BBS", CommType::Serial, 21, "Ivy North", "Ivy North", 4, 3000,
       true, 22},
      // As WWIV writes it: 31 lines, no node, LOCAL, MONO.
      {"callinfo.bbs",
       Lines({"Jane Caller", "3", " ", "50", "59", "MONO", "X", "3", "600", "10:00", "0", "ABCD", "0", "0", "0", "0",
              "555-0123", "12/19/26 00:01", "EXPERT", "N", "12/19/26", "17", "30", "1", "0", "0", "8N1", "LOCAL", "0",
              "01/01/80", "38400"}),
       "CALLINFO.BBS", CommType::Local, 3, "Jane Caller", "Jane Caller", 0, 59 * 60, false, 30},
      // clang-format on
  };
  for (const Classic& c : cases) {
    SCOPED_TRACE(c.name);
    DropInfo info;
    ASSERT_EQ(ParseDropFile(c.bytes, info, c.name).message, "");
    EXPECT_EQ(info.form, c.form);
    EXPECT_EQ(info.comm, c.comm);
    EXPECT_EQ(info.userRecord, c.userRecord);
    EXPECT_EQ(info.alias, c.alias);
    EXPECT_EQ(info.realName, c.realName);
    EXPECT_EQ(info.node, c.node);
    EXPECT_EQ(info.secondsLeft, c.secondsLeft);
    EXPECT_EQ(info.ansi, c.ansi);
    EXPECT_EQ(info.pageLength, c.pageLength);
    // None of these layouts yields a socket handle, so it stays -1 even for a caller on a COM
    // port.
    EXPECT_EQ(info.handle, -1);
  }
  // A DORINFO name without a node's character, or another name, is read by
  // its content as DOOR32.SYS or DOOR.SYS are.
  DropInfo info;
  // The name lacks the character for the node, so the DORINFO layout is not used. The content does
  // not begin with a COM port either, so it is tried as DOOR32.SYS and fails on its first line.
  EXPECT_EQ(ParseDropFile(Lines(DorinfoLines()), info, "DORINFO.DEF").message,
            "DOOR32.SYS line 1 (comm type: 0 local, 1 serial, 2 telnet) holds 'Harbour Lights'; it must be a number "
            "from 0 to 2");
  ASSERT_EQ(ParseDropFile(Lines(Door32Lines()), info, "NODE3.DAT").message, "");
  EXPECT_EQ(info.form, "DOOR32.SYS");
}

// Like Broken, but each row brings its own lines, so that a second line can be changed beforehand
// with With, as the rows with two empty names need.
struct ClassicBroken {
  std::string name;
  std::vector<std::string> lines;
  size_t line;  // from 1; 0: the file is cut after `cut` lines
  std::string holds;
  std::string message;
  size_t cut = 0;
};

TEST(DropFile, EachClassicLineThatIsWrongIsNamedWithWhatItHolds) {
  const ClassicBroken cases[] = {
      // clang-format off
      {"DORINFO1.DEF", DorinfoLines(), 4, "LPT1",
       "DORINFO1.DEF line 4 (comm port, COM0 or 0: local) holds 'LPT1'; it must be COM0 to COM99"},
      {"DORINFO1.DEF", With(DorinfoLines(), 8, ""), 7, " ",
       "DORINFO1.DEF line 7 (caller's first name) holds ' '; it must not be empty when line 8 is empty too"},
      {"DORINFO1.DEF", DorinfoLines(), 10, "Y",
       "DORINFO1.DEF line 10 (graphics: 0 none, 1 or 2 ANSI, 3 RIP) holds 'Y'; it must be a number from 0 to 3"},
      {"DORINFO1.DEF", DorinfoLines(), 12, "1:00", "DORINFO1.DEF line 12 (minutes left) holds '1:00'; it must be a whole number"},
      {"dorinfo2.def", DorinfoLines(), 0, "", "DORINFO2.DEF has 11 lines; line 12 (minutes left) is missing", 11},
      {"CHAIN.TXT", ChainLines(), 1, "#3",
       "CHAIN.TXT line 1 (user record number) holds '#3'; it must be a number from 0 to 999999999"},
      {"CHAIN.TXT", With(ChainLines(), 3, ""), 2, "",
       "CHAIN.TXT line 2 (alias) holds ''; it must not be empty when line 3 (real name) is empty too"},
      {"CHAIN.TXT", ChainLines(), 14, "Y", "CHAIN.TXT line 14 (ANSI: 1 yes, 0 no) holds 'Y'; it must be a number from 0 to 1"},
      {"CHAIN.TXT", ChainLines(), 16, "lots", "CHAIN.TXT line 16 (seconds left) holds 'lots'; it must be a number of seconds"},
      {"CHAIN.TXT", ChainLines(), 16, "1.5e3", "CHAIN.TXT line 16 (seconds left) holds '1.5e3'; it must be a number of seconds"},
      {"CHAIN.TXT", ChainLines(), 0, "", "CHAIN.TXT has 15 lines; line 16 (seconds left) is missing", 15},
      {"SFDOORS.DAT", SfdoorsLines(), 2, "", "SFDOORS.DAT line 2 (caller's name) holds ''; it must not be empty"},
      {"SFDOORS.DAT", SfdoorsLines(), 10, "YES", "SFDOORS.DAT line 10 (ANSI: TRUE or FALSE) holds 'YES'; it must be TRUE or FALSE"},
      {"SFDOORS.DAT", SfdoorsLines(), 24, "\x1b", "SFDOORS.DAT line 24 (node) holds '.'; it must be a number from 0 to 9999"},
      {"CALLINFO.BBS", CallinfoLines(), 6, "ANSI", "CALLINFO.BBS line 6 (COLOR or MONO) holds 'ANSI'; it must be COLOR or MONO"},
      {"CALLINFO.BBS", CallinfoLines(), 8, "", "CALLINFO.BBS line 8 (user record number) holds ''; it must be a number from 0 to 999999999"},
      {"CALLINFO.BBS", CallinfoLines(), 28, "ONLINE", "CALLINFO.BBS line 28 (LOCAL or REMOTE) holds 'ONLINE'; it must be LOCAL or REMOTE"},
      {"CALLINFO.BBS", CallinfoLines(), 0, "", "CALLINFO.BBS has 27 lines; line 28 (LOCAL or REMOTE) is missing", 27},
      {"CALLINFO.BBS", CallinfoLines(), 1, std::string(256, 'x'),
       "CALLINFO.BBS line 1 (caller's name) is 256 characters long, more than a drop file's 255"},
      // clang-format on
  };
  for (const ClassicBroken& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> lines = c.lines;
    // The change comes before the cut, so a row that used both would need `line` to be within the
    // full list, not the cut one.
    if (c.line > 0) lines[c.line - 1] = c.holds;
    if (c.cut > 0) lines.resize(c.cut);
    DropInfo info;
    EXPECT_EQ(ParseDropFile(Lines(lines), info, c.name).message, c.message);
  }
}

// The same limits as for DOOR32.SYS and DOOR.SYS, 0 to 86400 seconds, applied after minutes are
// turned into seconds. 1441 minutes is 86460 seconds, just over, and becomes 86400; 86220 seconds
// is under and stays. In CHAIN.TXT the fraction is dropped, not rounded (2225.78 gives 2225), and
// both "86220" without a point and "86401." with nothing after it are read.
TEST(DropFile, ClassicTimesLeftAreHeldWithinADay) {
  struct Case {
    std::string name;
    std::vector<std::string> lines;
    size_t line;
    std::string holds;
    long secondsLeft;
  } cases[] = {
      // clang-format off
      {"CHAIN.TXT", ChainLines(), 16, "2225.78", 2225},
      {"CHAIN.TXT", ChainLines(), 16, "86220", 86220},
      {"CHAIN.TXT", ChainLines(), 16, "86401.", 86400},
      {"CHAIN.TXT", ChainLines(), 16, "99999999999.00", 86400},
      {"CHAIN.TXT", ChainLines(), 16, "-30.00", 0},
      {"DORINFO1.DEF", DorinfoLines(), 12, "9999", 86400},
      {"DORINFO1.DEF", DorinfoLines(), 12, "-1", 0},
      {"SFDOORS.DAT", SfdoorsLines(), 7, "1441", 86400},
      {"CALLINFO.BBS", CallinfoLines(), 5, "0", 0},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.holds);
    DropInfo info;
    // A time out of range must leave the message empty: it is corrected silently, while text that
    // is no number is refused in the test above.
    ASSERT_EQ(ParseDropFile(Lines(With(c.lines, c.line, c.holds)), info, c.name).message, "");
    EXPECT_EQ(info.secondsLeft, c.secondsLeft);
  }
}

}  // namespace
