// The classic drop files as the open-source boards write them (Magicka's and
// Envy's dorinfo1.def, Envy's and WWIV's chain.txt, WWIV's dorinfo1.def and
// callinfo.bbs, ENiGMA½'s DORINFOx.DEF) and as the Spitfire and Wildcat
// layouts put them, line by line with callers of our own, each run in the
// launch mode of a board that writes it: --stdio on the pseudo-terminal the
// board relays the call through, in its line mode or set raw, or on pipes.
// The caller pledges $5 to slot 2 and quits.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

#include "qvldoor/drop_file.h"
#include "support/bulletin_text.h"
#include "support/door_screens.h"
#include "support/pty_board.h"
#include "support/run_binary.h"

namespace {

std::string Joined(const std::vector<std::string>& lines, const char* end) {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

enum class Launch {
  LinePty,  // --stdio on a pseudo-terminal in its default line mode (forkpty's)
  RawPty,   // --stdio on a pseudo-terminal the board set raw
  Pipe,     // --stdio, standard input a file, standard output a pipe
};

struct Board {
  std::string name;
  std::string file;  // as the board names it
  Launch launch;
  std::string dropFile;
  // What the door must make of it, and the ledger line's node, user, alias
  // and real name.
  std::string ledgerCaller;
  std::string alias;
  bool ansi;
  int pageLength;
  long secondsLeft;
};

// The drop files' lines, as many to a row as fit, in the order the boards write them.
// clang-format off
// Magicka (src/doors.c, write_door32sys): dorinfo1.def whatever the node,
// the sysop's name split at its first space, COM1, ANSI always, CR LF.
std::string MagickaDorinfo() {
  return Joined({"Magicka Test", "Charles", "Babbage", "COM1", "38400 BAUD,N,8,1", "0", "Ada", "Lovelace", "London",
                 "1", "20", "90", "-1"},
                "\r\n");
}

// Envy (Envy/Door.cpp, createDropfiles): dorinfo1.def with the sysop's
// whole name on line 2 and a blank on 3, the full name split at its first
// space; chain.txt with the user's id, user name and full name, seconds
// left on line 16, 80 by 25, remote; CR LF on Linux.
std::string EnvyDorinfo() {
  return Joined({"Envy Test", "Sysop Person", " ", "COM1", "115200 BAUD,N,8,1", "0", "Otto", "Real",
                 "Somewhere, The World", "1", "20", "255", "-1"},
                "\r\n");
}

std::string EnvyChain() {
  return Joined({"9",   "otto", "Otto Real", "NONE", "21", "M", "0", "01/01/71", "80", "25", "20", "0", "0", "1", "1",
                 "15300", "/envy/gfiles", "/envy/tmp", "NOLOG", "9600", "1", "Envy Test", "Sysop Person", "0", "0",
                 "0", "0", "0", "0", "8N1"},
                "\r\n");
}

// WWIV (bbs/dropfile.cpp) on Linux: chain.txt from formatted blocks with LF
// and lines of their own with CR LF, its seconds left as "%8ld.00", the
// screen's rows on line 10, KB for a caller on the network; dorinfo1.def
// with aliases on, the alias on line 7 and line 8 empty; callinfo.bbs with
// the real name, the user number on line 8, 31 lines and no node.
std::string WwivChain() {
  return Joined({"3", "JANEY", "Jane Caller", "", "30", "F", "      0.00", "12/19/26", "80", "30", "50", "0", "0", "0",
                 "1", "   15180.00", "/wwiv/gfiles", "/wwiv/data", "/wwiv/log/node2.log"},
                "\n") +
         "KB\r\n" +
         Joined({"1", "Test Board", "Sysop", "36000", "60", "0", "0", "0", "0", "8N1", "38400", "1", "N", "N", "N",
                 "0", "0"},
                "\n");
}

std::string WwivDorinfo() {
  return Joined({"Test Board", "Sysop", "", "COM1", "38400 BAUD,N,8,1", "0", "JANEY", "", "Springfield, IL", "0", "50",
                 "252"},
                "\r\n");
}

std::string WwivCallinfo() {
  return Joined({"Jane Caller", "3", " ", "50", "252", "MONO", "X", "3", "600", "10:00", "0", "ABCD", "0", "0", "0", "0"},
                "\r\n") +
         Joined({"555-0123", "12/19/26 00:01", "EXPERT", "N", "12/19/26", "17", "30", "1", "0", "0", "8N1", "REMOTE",
                 "1"},
                "\n") +
         "01/01/80\r\n38400\r\n";
}

// ENiGMA½ (core/dropfile.js, getDoorInfoDefBuffer): DORINFOx.DEF named by
// the node, the user name's first word on lines 7 and 8, COM1, graphics 2,
// 546 minutes, CR LF.
std::string EnigmaDorinfo() {
  return Joined({"Nightfall", "sysop", "sysop", "COM1", "57600", "0", "rosa", "rosa", "Anywhere", "2", "30", "546", "-1"},
                "\r\n");
}

// Spitfire's SFDOORS.DAT as its layout lists the 32 lines, a remote caller.
std::string SpitfireDoors() {
  return Joined({"14", "Wen Liu", "secret", "Wen", "38400", "1", "45", "36000", "C:\\SF\\", "TRUE", "10", "0", "0",
                 "60", "35000", "0", "FALSE", "FALSE", "FALSE", "38400", "FALSE", "1", "1", "8", "0", "0", "0", "0",
                 "0", "0", "555-0100", "Springfield"},
                "\r\n");
}

// Wildcat's CALLINFO.BBS as its layout lists the 36 lines.
std::string WildcatCallinfo() {
  return Joined({"Ivy North", "3", "Lakeside", "30", "50", "COLOR", "secret", "21", "600", "10:00", "10:00 12/20/26",
                 "ABC", "0", "100", "0", "1000", "555-0100", "12/20/26 10:00", "EXPERT", "All", "12/01/26", "40", "22",
                 "100", "1", "2", "8", "REMOTE", "COM1", "01/01/70", "38400", "FALSE", "Normal Connection",
                 "12/20/26 10:00", "4", "0"},
                "\r\n");
}
// clang-format on

std::vector<Board> Boards() {
  return {
      {"Magicka dorinfo1.def", "dorinfo1.def", Launch::LinePty, MagickaDorinfo(), "1,0,Ada Lovelace,Ada Lovelace",
       "Ada Lovelace", true, 24, 5400},
      {"Envy dorinfo1.def", "dorinfo1.def", Launch::RawPty, EnvyDorinfo(), "1,0,Otto Real,Otto Real", "Otto Real", true,
       24, 15300},
      {"Envy chain.txt", "chain.txt", Launch::RawPty, EnvyChain(), "0,9,otto,Otto Real", "otto", true, 25, 15300},
      {"WWIV chain.txt", "chain.txt", Launch::LinePty, WwivChain(), "0,3,JANEY,Jane Caller", "JANEY", false, 30, 15180},
      {"WWIV dorinfo1.def", "dorinfo1.def", Launch::LinePty, WwivDorinfo(), "1,0,JANEY,JANEY", "JANEY", false, 24,
       15120},
      {"WWIV callinfo.bbs", "callinfo.bbs", Launch::LinePty, WwivCallinfo(), "0,3,Jane Caller,Jane Caller",
       "Jane Caller", false, 30, 15120},
      {"ENiGMA DORINFO5.DEF", "DORINFO5.DEF", Launch::LinePty, EnigmaDorinfo(), "5,0,rosa,rosa", "rosa", true, 24,
       32760},
      {"Spitfire SFDOORS.DAT", "SFDOORS.DAT", Launch::Pipe, SpitfireDoors(), "8,14,Wen Liu,Wen Liu", "Wen Liu", true,
       24, 2700},
      {"Wildcat CALLINFO.BBS", "CALLINFO.BBS", Launch::Pipe, WildcatCallinfo(), "4,21,Ivy North,Ivy North", "Ivy North",
       true, 22, 3000},
  };
}

// The keys of a caller who goes through the bulletin's More prompts, pledges
// $5 to slot 2 and quits, a hot key alone, a field ended with CR.
std::vector<std::string> CallersKeys(int morePrompts) {
  std::vector<std::string> keys(static_cast<size_t>(morePrompts), "\r");
  for (const char* key : {"P", "2\r", "5\r", "Y", "Q"}) keys.push_back(key);
  return keys;
}

class ClassicDropFileTest : public DoorCallTest {
 protected:
  // Runs the door on `board`'s drop file in NODE7, as the board starts it.
  Ran Call(const Board& board, const std::vector<std::string>& keys) {
    std::string nodeDir = dir_ / "NODE7";
    mkdir(nodeDir.c_str(), 0755);
    WriteFile(nodeDir + "/" + board.file, board.dropFile);
    std::vector<std::string> door = TargetCommand(QVLDOOR_BINARY);
    if (board.launch == Launch::Pipe) {
      std::string all;
      for (const std::string& key : keys) all += key;
      WriteFile(dir_ / "keys", all);
      RunOptions options;
      options.hostProgram = true;
      options.args = {"-c", "exec \"$@\" --stdio \"$0\" < keys", nodeDir + "/" + board.file};
      for (const std::string& word : door) options.args.push_back(word);
      RunResult result = RunProgram("/bin/sh", dir_.path(), options);
      EXPECT_EQ(result.err, "");
      return Ran{result.out, result.exitCode};
    }
    door.push_back("--stdio");
    door.push_back(nodeDir + "/" + board.file);
    return RunOnPty(dir_.path(), door, keys, board.launch == Launch::RawPty);
  }
};

TEST_F(ClassicDropFileTest, EachClassicDropFileInItsBoardsLaunchMakesAPledge) {
  size_t lines = BoardBulletin(kKingdomBefore, "   $110").size();
  for (const Board& board : Boards()) {
    SCOPED_TRACE(board.name);
    Clear();
    StandardControl();
    Doors(DoorFile(BoardDoors()));
    DropInfo read;
    ASSERT_EQ(ParseDropFile(board.dropFile, read, board.file).message, "");
    EXPECT_EQ(read.ansi, board.ansi);
    EXPECT_EQ(read.pageLength, board.pageLength);
    EXPECT_EQ(read.secondsLeft, board.secondsLeft);
    size_t perPage = static_cast<size_t>(board.pageLength - 1);
    int morePrompts = static_cast<int>((lines + perPage - 1) / perPage) - 1;
    Ran ran = Call(board, CallersKeys(morePrompts));
    EXPECT_EQ(ran.exit, 0) << ran.out;
    EXPECT_NE(ran.out.find("P\r\n" + kBoardSlotList + kSlotQuestion + "2\r\n" + kAmountQuestion + "5\r\n" +
                           "Pledge $5 to slot 2, Kingdom of Ash? (Y/N): Y\r\n"),
              std::string::npos)
        << ran.out;
    EXPECT_NE(ran.out.find("Thank you, " + board.alias + "! Your pledge of $5 is recorded."), std::string::npos)
        << ran.out;
    EXPECT_NE(ran.out.find(kGoodbyeLine.substr(2, kGoodbyeLine.size() - 4)), std::string::npos);
    EXPECT_EQ(ran.out.find("\x1b[") != std::string::npos, board.ansi);
    EXPECT_EQ(Count(ran.out, kMorePrompt), static_cast<size_t>(morePrompts));
    EXPECT_EQ(LedgerLines(Ledger()),
              std::vector<std::string>{"door,pledge," + board.ledgerCaller + ",2,Kingdom of Ash,5,20,applied"});
    EXPECT_EQ(Pledged(2), 20);
  }
}

}  // namespace

namespace {

TEST_F(ClassicDropFileTest, OneWwivCallerThroughEachOfItsDropFilesIsOneCaller) {
  // Through chain.txt (user record 3, alias JANEY), callinfo.bbs (record 3
  // under the real name) and dorinfo1.def (the alias alone, no record), each
  // as WWIV's STDIO mode starts the door: one caller with three pledges.
  std::vector<Board> boards = Boards();
  Ran chain = Call(boards[3], CallersKeys(0));
  ASSERT_EQ(chain.exit, 0) << chain.out;
  Ran callinfo = Call(boards[5], CallersKeys(0));
  ASSERT_EQ(callinfo.exit, 0) << callinfo.out;
  std::vector<std::string> keys = CallersKeys(0);
  keys.insert(keys.end() - 1, "M");
  Ran dorinfo = Call(boards[4], keys);
  ASSERT_EQ(dorinfo.exit, 0) << dorinfo.out;
  EXPECT_NE(
      dorinfo.out.find("\r\nYour pledges, JANEY:\r\n  Slot  Door" + Blanks(36) +
                       "Pledged   Paid   Owed\r\n     2  Kingdom of Ash" + Blanks(26) + "    $15     $0    $15\r\n"),
      std::string::npos)
      << dorinfo.out;
  EXPECT_EQ(LedgerLines(Ledger()), (std::vector<std::string>{
                                       "door,pledge,0,3,JANEY,Jane Caller,2,Kingdom of Ash,5,20,applied",
                                       "door,pledge,0,3,Jane Caller,Jane Caller,2,Kingdom of Ash,5,25,applied",
                                       "door,pledge,1,0,JANEY,JANEY,2,Kingdom of Ash,5,30,applied",
                                   }));
  RunResult sums = RunQvltool(dir_.path(), {"pledges", "--csv"});
  EXPECT_EQ(sums.out,
            "\xEF\xBB\xBFper,slot,name,pledged,paid,owed\r\ndoor,2,Kingdom of Ash,15,0,15\r\n"
            "caller,,JANEY,15,0,15\r\n");
}

TEST_F(ClassicDropFileTest, ARemoteCallerWithoutStdioIsToldToUseIt) {
  // A classic drop file gives no socket: the call is on the standard
  // streams, which only --stdio says.
  WriteFile(dir_ / "CHAIN.TXT", WwivChain());
  RunOptions options;
  options.args = {"chain.txt"};
  RunResult result = RunProgram(QVLDOOR_BINARY, dir_.path(), options);
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.err,
            "qvldoor: CHAIN.TXT names a serial port: qvldoor does not drive serial ports; run it with "
            "--stdio where the board redirects a door's standard input and output, or give it a telnet "
            "socket in DOOR32.SYS\n");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(Ledger(), "");
}

}  // namespace
