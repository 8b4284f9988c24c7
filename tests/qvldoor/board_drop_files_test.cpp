// The door as each open-source board starts it: the drop files Synchronet,
// WWIV, ENiGMA½, Magicka and Envy write (line by line as their published
// layouts put them, with callers and boards of our own) and the DOOR32
// layout's own sample, each run in the launch mode that board uses (the
// caller's socket inherited, a pseudo-terminal left as the board leaves it,
// a pipe), with a caller who pledges $5 to slot 2 and quits.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "platform/tool_files.h"
#include "qvldoor/drop_file.h"
#include "support/bulletin_text.h"
#include "support/door_call.h"
#include "support/door_screens.h"
#include "support/pty_board.h"
#include "support/run_binary.h"

namespace {

std::string Binary() { return QVLDOOR_BINARY; }

std::string Joined(const std::vector<std::string>& lines, const char* end) {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

std::string Quoted(const std::string& word) { return "'" + word + "'"; }

// How the board starts the door.
enum class Launch {
  Socket,     // the caller's socket inherited, standard streams elsewhere
  Wrapper,    // the socket inherited, through a script called `command NODE SOCKET`
  LinePty,    // --stdio on a pseudo-terminal in its default line mode (forkpty's)
  RawPty,     // --stdio on a pseudo-terminal the board set raw
  Pipe,       // standard input a file, standard output a pipe
  StdioPipe,  // the same, with --stdio
};

struct Board {
  std::string name;
  std::string file;  // as the board names it
  Launch launch;
  std::function<std::string(int socket)> dropFile;
  // What the door must make of it.
  long node;
  std::string user, alias, realName;
  bool ansi;
  int pageLength;
  long secondsLeft;
};

// The drop files' lines, as many to a row as fit, in the order the boards write them.
// clang-format off
// Synchronet (src/sbbs3/xtrn_sec.cpp): DOOR32.SYS comm 2 and its socket, or
// comm 0 and -1 for a standard-streams door; native doors get LF line ends.
std::string SynchronetDoor32(int socket) {
  return Joined({socket < 0 ? "0" : "2", std::to_string(socket), "38400", "Synchronet BBS for Linux  Version 3.20a",
                 "7", "Bartholomew Oakes", "Bartholomew", "50", "75", "1", "4"},
                "\n");
}

// Synchronet's DOOR.SYS: the alias on line 10, the chat handle (8 letters at
// most) on line 36, seconds left capped at 32767 on line 18.
std::string SynchronetDoorSys(int) {
  return Joined({"COM1:", "115200", "8", "4", "115200", "Y", "Y", "Y", "Y", "Bartholomew", "Lisbon", "555-0101",
                 "555-0101", "secret", "50", "12", "12/20/26", "32767", "546", "GR", "24", "N", "", "0", "00/00/00",
                 "7", "Z", "0", "0", "0", "10240", "01/01/90", "/sbbs/node4/", "/sbbs/data/", "Sysop", "Bartholo",
                 "03:00", "Y", "N", "Y", "7", "0", "12/20/26", "10:00", "09:00", "999", "0", "0", "0", "", "0", "3"},
                "\n");
}

// WWIV (bbs/dropfile.cpp) on Linux: comm type 0 with the caller's socket,
// its seconds left on the minutes line, LF line ends.
std::string WwivDoor32(int socket) {
  return Joined({"0", std::to_string(socket), "38400", "WWIV 5.9.0.3", "3", "Jane Caller", "JANEY", "50", "15180", "0",
                 "2"},
                "\n");
}

// WWIV's DOOR.SYS: COMn without a colon, the real name on lines 10 and 13,
// the alias on 36, CR LF.
std::string WwivDoorSys(int) {
  return Joined({"COM1", "38400", "8", "2", "38400", "Y", "N", "N", "N", "Jane Caller", "Springfield, IL",
                 "555-0123", "Jane Caller", "X", "50", "31", "12/20/26", "15180", "253", "NG", "30", "N", "1,2,3", "0",
                 "12/31/99", "3", "Y", "0", "0", "0", "0", "01/02/99", "/wwiv/data", "/wwiv/gfiles", "Sysop",
                 "JANEY", "00:01", "Y", "Y", "N", "7", "0", "12/20/26", "10:15:00", "00:01", "99", "0", "0", "0", "",
                 "4", "17"},
                "\r\n");
}

// ENiGMA½ (core/dropfile.js): DOOR32.SYS comm 2 with -1 for the handle
// (the door runs on node-pty), CR LF.
std::string EnigmaDoor32(int) {
  return Joined({"2", "-1", "115200", "Nightfall", "12", "Rosa Real", "rosa", "30", "546", "1", "5"}, "\r\n");
}

// ENiGMA½'s DOOR.SYS: COM1:, the real name on 10, the terminal's height on
// 21, the user name on 36.
std::string EnigmaDoorSys(int) {
  return Joined({"COM1:", "57600", "8", "5", "57600", "Y", "Y", "Y", "Y", "Rosa Real", "Anywhere", "123-456-7890",
                 "123-456-7890", "NOPE", "30", "9", "12/20/26", "15360", "256", "GR", "8", "N", "1,2,3,4,5,6,7", "1",
                 "01/01/99", "12", "Z", "0", "0", "0", "999999", "01/01/90", "X:\\MAIN\\", "X:\\GEN\\", "sysop",
                 "rosa", "00:05", "Y", "Y", "Y", "7", "256", "07/07/90", "10:15", "10:15", "9999", "0", "0", "0",
                 "None", "0", "0"},
                "\r\n");
}

// Magicka (src/doors.c): DOOR32.SYS comm 2 and its socket, ANSI always; the
// door is called as `command NODE SOCKET`.
std::string MagickaDoor32(int socket) {
  return Joined({"2", std::to_string(socket), "38400", "Magicka 0.15", "21", "Ada Lovelace", "ada", "20", "90", "1",
                 "6"},
                "\r\n");
}

// Magicka's DOOR.SYS: first and last name on 10, minutes times 60 on 18,
// 25 lines, the login name on 36.
std::string MagickaDoorSys(int) {
  return Joined({"COM1:", "38400", "8", "6", "38400", "Y", "N", "Y", "Y", "Ada Lovelace", "London", "00-0000-0000",
                 "00-0000-0000", "SECRET", "20", "3", "01-01-1971", "5400", "90", "GR", "25", "N", "", "", "", "21",
                 "", "0", "0", "0", "99999", "01-01-1971", "", "", "Charles", "ada", "none", "Y", "N", "Y", "7", "0",
                 "01-01-1971", "00:00", "00:00", "32768", "0", "0", "0", "None.", "0", "0"},
                "\r\n");
}

// Envy (Envy/Door.cpp): door32.sys comm type 0 with the caller's socket.
std::string EnvyDoor32(int socket) {
  return Joined({"0", std::to_string(socket), "38400", "Envy v1.0", "9", "Otto Real", "otto", "20", "255", "1", "7"},
                "\r\n");
}

// Envy's door.sys: the full name on 10, 255 minutes, the user name on 36.
std::string EnvyDoorSys(int) {
  return Joined({"COM1:", "38400", "8", "7", "38400", "Y", "N", "Y", "Y", "Otto Real", "Somewhere, The World",
                 "00-0000-0000", "00-0000-0000", "SECRET", "10", "4", "01-01-1971", "15300", "255", "GR", "25", "N",
                 "", "", "", "9", "", "0", "0", "0", "99999", "01-01-1971", "", "", "Sysop", "otto", "none", "Y", "N",
                 "Y", "7", "0", "01-01-1971", "00:00", "00:00", "32768", "0", "0", "0", "None.", "0", "0"},
                "\r\n");
}

// The DOOR32 layout's own sample: a local call, handle 0, record 1.
std::string Door32Sample(int) {
  return Joined({"0", "0", "38400", "Mystic 1.07", "1", "Sam Sample", "sammy", "255", "58", "1", "1"}, "\r\n");
}
// clang-format on

std::vector<Board> Boards() {
  return {
      {"Synchronet socket", "DOOR32.SYS", Launch::Socket, SynchronetDoor32, 4, "7", "Bartholomew", "Bartholomew Oakes",
       true, 24, 4500},
      {"Synchronet stdio", "DOOR32.SYS", Launch::LinePty, [](int) { return SynchronetDoor32(-1); }, 4, "7",
       "Bartholomew", "Bartholomew Oakes", true, 24, 4500},
      {"Synchronet DOOR.SYS", "DOOR.SYS", Launch::LinePty, SynchronetDoorSys, 4, "7", "Bartholo", "Bartholomew", true,
       24, 32767},
      {"WWIV DOOR32.SYS", "door32.sys", Launch::Socket, WwivDoor32, 2, "3", "JANEY", "Jane Caller", false, 24, 15180},
      {"WWIV DOOR.SYS", "door.sys", Launch::LinePty, WwivDoorSys, 2, "3", "JANEY", "Jane Caller", false, 30, 15180},
      {"ENiGMA DOOR32.SYS", "DOOR32.SYS", Launch::LinePty, EnigmaDoor32, 5, "12", "rosa", "Rosa Real", true, 24, 32760},
      {"ENiGMA DOOR.SYS", "DOOR.SYS", Launch::LinePty, EnigmaDoorSys, 5, "12", "rosa", "Rosa Real", true, 8, 15360},
      {"Magicka DOOR32.SYS", "door32.sys", Launch::Wrapper, MagickaDoor32, 6, "21", "ada", "Ada Lovelace", true, 24,
       5400},
      {"Magicka DOOR.SYS", "door.sys", Launch::LinePty, MagickaDoorSys, 6, "21", "ada", "Ada Lovelace", true, 25, 5400},
      {"Envy door32.sys", "door32.sys", Launch::Socket, EnvyDoor32, 7, "9", "otto", "Otto Real", true, 24, 15300},
      {"Envy door.sys", "door.sys", Launch::RawPty, EnvyDoorSys, 7, "9", "otto", "Otto Real", true, 25, 15300},
      {"DOOR32 sample", "DOOR32.SYS", Launch::Pipe, Door32Sample, 1, "1", "sammy", "Sam Sample", true, 24, 3480},
  };
}

// The keys of a caller who goes through the bulletin's More prompts, pledges
// $5 to slot 2 and quits, as a person types them whatever the launch: a hot
// key alone, a field ended with Enter (CR, as a terminal sends it). On a
// pseudo-terminal left in line mode they reach the door only because it sets
// the terminal raw.
std::vector<std::string> CallersKeys(int morePrompts, int moreAfterThanks = 0) {
  std::vector<std::string> keys(static_cast<size_t>(morePrompts), "\r");
  for (const char* key : {"P", "2\r", "5\r", "Y"}) keys.push_back(key);
  for (int n = 0; n < moreAfterThanks; ++n) keys.push_back("\r");
  keys.push_back("Q");
  return keys;
}

class BoardDropFileTest : public DoorCallTest {
 protected:
  // Runs the door as `board` starts it, the caller typing `keys`.
  Ran Call(const Board& board, const std::vector<std::string>& keys) {
    std::string nodeDir = dir_ / ("NODE" + std::to_string(board.node));
    std::vector<std::string> door = TargetCommand(Binary());
    if (board.launch == Launch::Socket || board.launch == Launch::Wrapper) {
      std::vector<std::string> command = door;
      if (board.launch == Launch::Wrapper) {
        // The two-line wrapper a sysop writes for a board that passes the
        // node and the socket on the command line.
        // Appended piece by piece: GCC 12 warns wrongly (-Wrestrict) of a
        // literal joined to a string.
        std::string script = "#!/bin/sh\nexec";
        for (const std::string& word : door) script.append(" ").append(Quoted(word));
        script.append(" --drive ").append(Quoted(dir_.path())).append(" ").append(Quoted(dir_.path()));
        script.append("/NODE\"$1\"/").append(board.file).append("\n");
        WriteFile(dir_ / "pledge.sh", script);
        chmod((dir_ / "pledge.sh").c_str(), 0755);
        command = {"/bin/sh", dir_ / "pledge.sh", "{node}", "{socket}"};
      } else {
        command.push_back("{drop}");
      }
      DoorCall call = StartBoardCall(dir_.path(), board.node, board.file, board.dropFile, command);
      std::string all;
      for (const std::string& key : keys) all += key;
      SendKeys(call, all);
      Ran ran;
      EXPECT_TRUE(ReadUntil(call, ran.out, ""));
      ran.exit = WaitForDoor(call);
      HangUp(call);
      return ran;
    }
    mkdir(nodeDir.c_str(), 0755);
    WriteFile(nodeDir + "/" + board.file, board.dropFile(-1));
    if (board.launch == Launch::Pipe || board.launch == Launch::StdioPipe) {
      std::string all;
      for (const std::string& key : keys) all += key;
      WriteFile(dir_ / "keys", all);
      RunOptions options;
      options.hostProgram = true;
      options.args = {"-c", "exec \"$@\" \"$0\" < keys", nodeDir + "/" + board.file};
      for (const std::string& word : door) options.args.push_back(word);
      if (board.launch == Launch::StdioPipe) options.args.push_back("--stdio");
      RunResult result = RunProgram("/bin/sh", dir_.path(), options);
      EXPECT_EQ(result.err, "");
      return Ran{result.out, result.exitCode};
    }
    door.push_back("--stdio");
    door.push_back(nodeDir + "/" + board.file);
    return RunOnPty(dir_.path(), door, keys, board.launch == Launch::RawPty);
  }
};

TEST_F(BoardDropFileTest, EachBoardsDropFilesInItsLaunchModeMakeAPledge) {
  // The bulletin's lines and the menu's five before its prompt, paged together.
  size_t lines = BoardBulletin(kKingdomBefore, "   $110").size() + 5;
  for (const Board& board : Boards()) {
    SCOPED_TRACE(board.name);
    Clear();
    StandardControl();
    Doors(DoorFile(BoardDoors()));
    size_t perPage = static_cast<size_t>(board.pageLength - 1);
    int morePrompts = static_cast<int>((lines + perPage - 1) / perPage) - 1;
    // The yes, the thanks (a blank line, the thanks, a blank line, the row,
    // the totals) and the menu again: eleven line ends before its prompt.
    int moreAfterThanks = static_cast<int>((11 - 1) / perPage);
    // The fields as the door reads them, time left among them, which no
    // screen shows.
    DropInfo read;
    ASSERT_EQ(ParseDropFile(board.dropFile(9), read).message, "");
    EXPECT_EQ(read.alias, board.alias);
    EXPECT_EQ(read.realName, board.realName);
    EXPECT_EQ(std::to_string(read.userRecord), board.user);
    EXPECT_EQ(read.node, board.node);
    EXPECT_EQ(read.secondsLeft, board.secondsLeft);
    EXPECT_EQ(read.ansi, board.ansi);
    EXPECT_EQ(read.pageLength, board.pageLength);
    Ran ran = Call(board, CallersKeys(morePrompts, moreAfterThanks));
    EXPECT_EQ(ran.exit, 0) << ran.out;
    // Each key once, as the door echoes it: no echo of a terminal's own, no
    // Enter of the terminal's taken for an empty field.
    EXPECT_NE(ran.out.find(kAskedFor5), std::string::npos) << ran.out;
    EXPECT_NE(ran.out.find("Thank you, " + board.alias + "! Your pledge of $5 is recorded."), std::string::npos)
        << ran.out;
    // The goodbye without its line ends, which a terminal's output mode may change.
    EXPECT_NE(ran.out.find(kGoodbyeLine.substr(2, kGoodbyeLine.size() - 4)), std::string::npos);
    // The colour bulletin for an ANSI caller, the plain one for the others;
    // a More prompt at each page of the caller's page length.
    EXPECT_EQ(ran.out.find("\x1b[") != std::string::npos, board.ansi);
    EXPECT_EQ(Count(ran.out, kMorePrompt), static_cast<size_t>(morePrompts + moreAfterThanks));
    EXPECT_EQ(LedgerLines(Ledger()),
              std::vector<std::string>{"door,pledge," + std::to_string(board.node) + "," + board.user + "," +
                                       board.alias + "," + board.realName + ",2,Kingdom of Ash,5,20,applied"});
    EXPECT_EQ(Pledged(2), 20);
  }
}

}  // namespace

namespace {

TEST_F(BoardDropFileTest, OneCallerThroughBothOfABoardsDropFilesIsOneCaller) {
  // Through DOOR32.SYS as Bartholomew, then through DOOR.SYS, where the
  // board gives the 8-letter chat handle, each launched as Synchronet
  // launches it: the same user record, one caller with both pledges.
  Ran first = Call(Boards()[0], CallersKeys(0));
  ASSERT_EQ(first.exit, 0) << first.out;
  ASSERT_EQ(RunQvltool(dir_.path(), {"pay", "2", "3", "--from", "bartholomew"}).exitCode, 0);
  const std::string mine = KingdomPledges("    $10     $3     $7");
  Board doorSys = Boards()[2];
  std::vector<std::string> keys = CallersKeys(0);
  keys.insert(keys.end() - 1, "M");
  Ran second = Call(doorSys, keys);
  EXPECT_EQ(second.exit, 0);
  EXPECT_NE(second.out.find("Thank you, Bartholo! Your pledge of $5 is recorded."), std::string::npos) << second.out;
  EXPECT_NE(second.out.find(MyPledges("Bartholo", mine)), std::string::npos) << second.out;
  // And back through DOOR32.SYS under the whole alias.
  Ran third = Call(Boards()[0], {"M", "Q"});
  EXPECT_EQ(third.exit, 0);
  EXPECT_NE(third.out.find(MyPledges("Bartholomew", mine)), std::string::npos) << third.out;
  RunResult sums = RunQvltool(dir_.path(), {"pledges", "--csv"});
  EXPECT_EQ(sums.out,
            "\xEF\xBB\xBFper,slot,name,pledged,paid,owed\r\ndoor,2,Kingdom of Ash,10,3,7\r\n"
            "caller,,Bartholomew,10,3,7\r\n");
}

}  // namespace
