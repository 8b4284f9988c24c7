// The door end to end: a real TCP call on 127.0.0.1, the board played by the
// test (DOOR32.SYS with the accepted socket's descriptor), the caller a
// scripted telnet client; every byte the caller sees compared with the
// screens as designed, and the drive's files after the call.
#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <fcntl.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "support/bulletin_text.h"
#include "support/door_call.h"
#include "support/door_screens.h"
#include "platform/connection.h"
#include "platform/tool_files.h"
#include "support/drive.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

std::string Binary() { return QVLDOOR_BINARY; }

TEST_F(DoorCallTest, AnAsciiCallerPledgesAndSeesTheNewRowAndTotals) {
  DoorCall call = StartCall(Binary(), dir_.path(), Door32{}, {});
  // Enter as a telnet client sends it (CR NUL) and as a terminal does (CR LF).
  const char keys[] =
      "p2\r\0"
      "25\r\nyq";
  SendKeys(call, std::string(keys, sizeof keys - 1));
  std::string got;
  ASSERT_TRUE(ReadUntil(call, got, ""));
  EXPECT_EQ(WaitForDoor(call), 0);
  std::string expected = kGreeting + Join(AsciiScreen(BoardBulletin(kKingdomBefore, "   $110"))) + kMenuText +
                         kNegotiationAnswers + kPledgeOf25 + kMenuText + "Q\r\n" + kGoodbyeLine;
  EXPECT_EQ(got, expected);
  EXPECT_EQ(Pledged(2), 40);
  EXPECT_EQ(LedgerLines(Ledger()), std::vector<std::string>{kLedgerLineOf25});
  // Both bulletins written again, as quovalen writes them from the drive now.
  std::vector<std::string> after = BoardBulletin(kKingdomAfter, "   $135");
  EXPECT_EQ(Plain(), Join(after));
  std::string colour = Colour(), plain = Plain();
  ASSERT_EQ(Run().exitCode, 0);
  EXPECT_EQ(Colour(), colour);
  EXPECT_EQ(Plain(), plain);
}

TEST_F(DoorCallTest, ControlCharactersInACallersNameAreBlanksOnTheScreenAndInTheLedger) {
  Door32 caller;
  caller.alias = "\x1b[31mEvil\x07";
  caller.realName = "Real\x1b[2JName";
  DoorCall call = StartCall(Binary(), dir_.path(), caller, {});
  SendKeys(call, kKeysPledge5AndQuit);
  std::string got;
  ASSERT_TRUE(ReadUntil(call, got, ""));
  EXPECT_EQ(WaitForDoor(call), 0);
  EXPECT_NE(got.find("\r\nThank you,  [31mEvil! Your pledge of $5 is recorded.\r\n"), std::string::npos) << got;
  EXPECT_EQ(got.find_first_of("\x1b\x07"), std::string::npos);
  EXPECT_EQ(LedgerLines(Ledger()),
            std::vector<std::string>{"door,pledge,3,42,\" [31mEvil\",Real [2JName,2,Kingdom of Ash,5,20,applied"});
}

TEST_F(DoorCallTest, AnAnsiCallerSeesTheColourBulletinPagedAtTheirPageLength) {
  Doors(DoorFile(WorkedExampleDoors()));
  Door32 caller;
  caller.emulation = 1;
  DoorCall call = StartCall(Binary(), dir_.path(), caller, {});
  SendKeys(call, "Q");
  std::string got;
  ASSERT_TRUE(ReadUntil(call, got, ""));
  EXPECT_EQ(WaitForDoor(call), 0);
  EXPECT_EQ(got, kGreeting + kClearScreen + Join(WorkedExampleColour()) + "\x1b[0m" + kMenuText + kNegotiationAnswers +
                     "Q\r\n" + kGoodbyeLine);
  EXPECT_FALSE(FileExists(dir_ / "QVLEDGER.CSV"));
}

// qvldoor on standard streams, `keys` its whole input; run by `runner` (strace
// and its options, say) where one is given.
RunResult RunOnStdio(const std::string& dir, const std::string& keys, const std::string& dropFile,
                     const std::vector<std::string>& runner = {}) {
  WriteFile(dir + "/keys", keys);
  RunOptions options;
  options.hostProgram = true;
  options.args = {"-c", "exec \"$@\" --stdio \"$0\" < keys", dropFile};
  for (const std::string& word : runner) options.args.push_back(word);
  if (!runner.empty()) options.env = {{"ASAN_OPTIONS", "detect_leaks=0"}};  // LeakSanitizer cannot work under ptrace
  for (const std::string& word : TargetCommand(Binary())) options.args.push_back(word);
  return RunProgram("/bin/sh", dir, options);
}

// A board that sends the door's standard error down the caller's line too
// (2>&1 into the pipe it relays): the sysop's line goes to the log only, and
// the caller reads the drive's screen and nothing else.
TEST_F(DoorCallTest, ASysopsLineNeverGoesDownTheCallersLine) {
  std::filesystem::remove(dir_ / "QVL.CTL");
  WriteFile(dir_ / "DOOR.SYS", DoorSys("24", "3600"));
  WriteFile(dir_ / "keys", "x");
  RunOptions options;
  options.hostProgram = true;
  options.args = {"-c", "exec \"$@\" --stdio DOOR.SYS < keys 2>&1", "sh"};
  for (const std::string& word : TargetCommand(Binary())) options.args.push_back(word);
  RunResult result = RunProgram("/bin/sh", dir_.path(), options);
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_EQ(result.out,
            "\r\nThe pledge drive cannot be read just now; the sysop is told.\r\n"
            "Press a key to go back to the board.\r\n");
  std::vector<std::string> log = SplitLines(ReadFile(dir_ / "QVLDOOR.LOG"));
  ASSERT_EQ(log.size(), 3u);
  EXPECT_TRUE(EndsWith(log[1], " has no QVL.CTL: the drive is not whole; `qvltool check` in it tells what to do"))
      << log[1];
}

TEST_F(DoorCallTest, ALongBulletinStopsAtTheMorePromptForEachPage) {
  WriteFile(dir_ / "door.sys", DoorSys("6", "3600"));  // found whatever its case
  RunResult result = RunOnStdio(dir_.path(), "\r\rq", "DOOR.SYS");
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // The menu's lines are counted with the bulletin's.
  EXPECT_EQ(result.out, Paged(WithMenu(AsciiScreen(BoardBulletin(kKingdomBefore, "   $110"))), 5) + kMenuPrompt +
                            "Q\r\n" + kGoodbyeLine);
}

TEST_F(DoorCallTest, ADoorSysCallerOnStandardStreamsPledges) {
  WriteFile(dir_ / "DOOR.SYS", DoorSys("24", "3600", "=Bo+"));
  // A lone LF is one Enter too.
  RunResult result = RunOnStdio(dir_.path(), "p2\n5\ny", "DOOR.SYS");
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("\r\nThank you, =Bo+! Your pledge of $5 is recorded.\r\n"), std::string::npos);
  EXPECT_EQ(result.out.find('\xFF'), std::string::npos);  // the board speaks telnet, not the door
  // The alias is stored so that a spreadsheet shows it instead of running it.
  EXPECT_EQ(LedgerLines(Ledger()),
            std::vector<std::string>{"door,pledge,5,9,'=Bo+,Bo Real,2,Kingdom of Ash,5,20,applied"});
  EXPECT_EQ(Pledged(2), 20);
}

TEST_F(DoorCallTest, AResetLineOrASighupAtTheConfirmationRecordsNothing) {
  for (bool sighup : {false, true}) {
    SCOPED_TRACE(sighup ? "SIGHUP" : "reset");
    DoorCall call = StartCall(Binary(), dir_.path(), Door32{}, {});
    SendKeys(call, "p2\r25\r");
    std::string got;
    ASSERT_TRUE(ReadUntil(call, got, "(Y/N): "));
    if (sighup) {
      kill(call.pid, SIGHUP);
      EXPECT_EQ(WaitForDoor(call), 128 + SIGHUP);
      HangUp(call);
    } else {
      HangUp(call, true);
      EXPECT_EQ(WaitForDoor(call), 0);
    }
    EXPECT_EQ(Ledger(), "");
    EXPECT_EQ(Pledged(2), 15);
  }
}

TEST_F(DoorCallTest, AHangUpAtEachPromptRecordsNothing) {
  const std::vector<std::pair<std::string, std::string>> prompts = {
      {"", "Your choice (P, M or Q): "},
      {"p", "(Enter alone goes back): "},
      {"p2\r", "Amount in whole dollars"},
      {"p2\r25\r", "(Y/N): "},
  };
  for (const auto& [keys, prompt] : prompts) {
    SCOPED_TRACE(prompt);
    DoorCall call = StartCall(Binary(), dir_.path(), Door32{}, {});
    SendKeys(call, keys);
    std::string got;
    ASSERT_TRUE(ReadUntil(call, got, prompt));
    HangUp(call);
    EXPECT_EQ(WaitForDoor(call), 0);
    EXPECT_EQ(Ledger(), "");
    EXPECT_EQ(Pledged(2), 15);
  }
}

TEST_F(DoorCallTest, AnIdleCallerIsToldGoodbye) {
  DoorCall call = StartCall(Binary(), dir_.path(), Door32{}, {"--idle", "1"});
  SendKeys(call, "p2");
  std::string got;
  ASSERT_TRUE(ReadUntil(call, got, ""));
  EXPECT_EQ(WaitForDoor(call), 0);
  EXPECT_TRUE(EndsWith(got, kSlotQuestion + "2\r\nNo key for too long: the door closes. Goodbye!\r\n")) << got;
  EXPECT_EQ(Ledger(), "");
}

TEST_F(DoorCallTest, ACallerWhoseTimeIsUpIsToldGoodbye) {
  WriteFile(dir_ / "DOOR.SYS", DoorSys("24", "1"));
  RunOptions options;
  options.hostProgram = true;
  options.args = {"-c", "sleep 2 | \"$@\" --stdio DOOR.SYS", "sh"};
  for (const std::string& word : TargetCommand(Binary())) options.args.push_back(word);
  RunResult result = RunProgram("/bin/sh", dir_.path(), options);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(EndsWith(result.out, MenuText(1) + "\r\nYour time on the board is up. Goodbye!\r\n")) << result.out;
}

TEST_F(DoorCallTest, AHostileCallerIsBoundedAndRecordsOnlyWhatIsConfirmed) {
  DoorCall call = StartCall(Binary(), dir_.path(), Door32{}, {});
  // An option flood, escape sequences, 0xFF as data (IAC IAC), backspaces past
  // the field's start, then 10 MB without a line end at the slot prompt.
  std::string flood;
  for (int i = 0; i < 2000; ++i) flood += "\xFF\xFD\x18\xFF\xFA\x18\x01\xFF\xF0";
  SendKeys(call, flood +
                     "\x1b[A\x1b[1;5Cp\b\b\b\x7f\xFF\xFF"
                     "2\x1b[B"
                     "\x01");
  std::string got;
  ASSERT_TRUE(ReadUntil(call, got, kSlotQuestion + "2"));
  long before = PeakKibNow(call);
  std::thread sender([&call] {
    std::string megabyte(1 << 20, '7');
    for (int i = 0; i < 10; ++i) SendKeys(call, megabyte);
    SendKeys(call, "\r");
  });
  std::string rest;
  int exit = 0;
  std::thread reader([&] { ReadUntil(call, rest, "", 30); });
  sender.join();
  SendKeys(call, "\rq");
  long peak = PeakKibUntilEnd(call, exit);
  reader.join();
  EXPECT_EQ(exit, 0);
  // Nothing of the 10 MB is kept: a few pages more at most.
  EXPECT_LT(peak - before, 2 * 1024) << before << " KiB at the prompt";
  // The field took one more digit; Enter then found no door in slot 27.
  EXPECT_NE(rest.find("7\r\nSlot 27 is not a door that needs pledges.\r\n"), std::string::npos) << rest.substr(0, 200);
  EXPECT_EQ(Ledger(), "");
  EXPECT_EQ(Pledged(2), 15);
}

TEST_F(DoorCallTest, TwentyCallersOnTwentyNodesAllLandInTheLedgerAndTheDrive) {
  Doors(DoorFile({{"The Board", 3, 50, 50, 50}, {"Kingdom of Ash", 0, 60000, 15, 0}}));
  std::vector<DoorCall> calls;
  for (int node = 1; node <= 20; ++node) {
    Door32 caller;
    caller.node = node;
    caller.alias = "Caller " + std::to_string(node);
    calls.push_back(StartCall(Binary(), dir_.path(), caller, {}));
  }
  for (DoorCall& call : calls) SendKeys(call, "p2\r" + std::to_string(10) + "\ryq");
  for (DoorCall& call : calls) {
    std::string got;
    EXPECT_TRUE(ReadUntil(call, got, "", 30));
    EXPECT_NE(got.find("Your pledge of $10 is recorded."), std::string::npos);
    EXPECT_EQ(WaitForDoor(call, 30), 0);
  }
  EXPECT_EQ(Pledged(2), 15 + 20 * 10);
  std::vector<std::string> lines = LedgerLines(Ledger());
  ASSERT_EQ(lines.size(), 20u);
  std::set<std::string> nodes;
  for (const std::string& line : lines) {
    EXPECT_TRUE(std::regex_match(
        line, std::regex("door,pledge,([0-9]+),42,Caller \\1,Jane Caller,2,Kingdom of Ash,10,[0-9]+,applied")))
        << line;
    nodes.insert(line.substr(12, line.find(',', 12) - 12));
  }
  EXPECT_EQ(nodes.size(), 20u);
}

TEST_F(DoorCallTest, AKillAtEachStepOfAPledgeLeavesItCountedOnceOrMarkedDropped) {
  // The steps: the ledger line written, QVL.DAT replaced, the line marked
  // applied, the colour bulletin written, the plain one written.
  for (int step = 1; step <= 5; ++step) {
    SCOPED_TRACE("killed after step " + std::to_string(step));
    Clear();
    StandardControl();
    // A cost that two pledges do not reach: the second finds the door still in need.
    Doors(DoorFile({{"The Board", 3, 50, 50, 50}, {"Kingdom of Ash", 0, 400, 15, 0}}));
    DoorCall killed =
        StartCall(QVLDOOR_FAULTY_BINARY, dir_.path(), Door32{}, {}, {"QVL_KILL_AT_STEP=" + std::to_string(step)});
    SendKeys(killed, "p2\r25\ry");
    std::string got;
    ReadUntil(killed, got, "");
    EXPECT_EQ(WaitForDoor(killed), 128 + SIGKILL);
    // What the kill left: the steps up to it done, none after it.
    EXPECT_EQ(Pledged(2), step == 1 ? 15 : 40);
    std::string line = "door,pledge,3,42,Janey,Jane Caller,2,Kingdom of Ash,25,40,";
    line += step <= 2 ? "pending" : "applied";
    EXPECT_EQ(LedgerLines(Ledger()), std::vector<std::string>{line});
    EXPECT_EQ(FileExists(dir_ / "OUT/QVLCOL.ANS"), step >= 4);
    EXPECT_EQ(FileExists(dir_ / "OUT/QVLPLAIN.ASC"), step >= 5);
    // The next pledge takes the lock, and with it settles what the kill left.
    DoorCall next = StartCall(Binary(), dir_.path(), Door32{}, {});
    SendKeys(next, kKeysPledge5AndQuit);
    got.clear();
    ReadUntil(next, got, "");
    EXPECT_EQ(WaitForDoor(next), 0);
    unsigned first = step == 1 ? 0 : 25;
    EXPECT_EQ(Pledged(2), 15 + first + 5);
    std::vector<std::string> lines = LedgerLines(Ledger());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "door,pledge,3,42,Janey,Jane Caller,2,Kingdom of Ash,25,40," +
                            std::string(step == 1 ? "dropped" : "applied"));
    EXPECT_EQ(lines[1],
              "door,pledge,3,42,Janey,Jane Caller,2,Kingdom of Ash,5," + std::to_string(15 + first + 5) + ",applied");
    for (const std::string& name : Listing(""))
      EXPECT_TRUE(name.find("QVL.DAT.") == std::string::npos) << name << " left behind";
    std::string colour = Colour(), plain = Plain();
    ASSERT_EQ(Run().exitCode, 0);
    EXPECT_EQ(Colour(), colour);
    EXPECT_EQ(Plain(), plain);
  }
}

// The flushes to the disk that the programs in `log` made, as strace wrote
// them there.
int Flushes(const std::string& log) {
  std::istringstream calls(ReadFile(log));
  int flushes = 0;
  for (std::string line; std::getline(calls, line);)
    for (const char* call : {"fsync(", "fdatasync(", "sync_file_range(", "syncfs(", "msync("})
      if (line.find(call) != std::string::npos && line.find("resumed>") == std::string::npos) ++flushes;
  return flushes;
}

std::vector<std::string> TracingFlushes(const std::string& log) {
  return {"-f", "-o", log, "-e", "trace=fsync,fdatasync,sync_file_range,syncfs,msync,sync", "--"};
}

// A pledge is on the disk after three flushes, the door's and qvltool's alike:
// the ledger's pending line, the new QVL.DAT, and its directory (which is
// what puts the new QVL.DAT in place). The mark `applied` and the bulletins
// wait for the host's own write-back. A ledger's first line flushes its
// directory too, so that the ledger is there before QVL.DAT counts its line.
TEST_F(DoorCallTest, APledgeIsThreeFlushesAndALedgersFirstLineOneMore) {
  std::string whyNot = WhyStraceCannotTrace();
  if (!whyNot.empty()) GTEST_SKIP() << whyNot;
  TempDir logs;
  for (int call = 1; call <= 2; ++call) {
    SCOPED_TRACE("the door's pledge " + std::to_string(call));
    std::string log = logs / ("door" + std::to_string(call) + ".log");
    std::vector<std::string> args = TracingFlushes(log);
    args.push_back(Binary());
    DoorCall door = StartCall("/usr/bin/strace", dir_.path(), Door32{}, args, {"ASAN_OPTIONS=detect_leaks=0"});
    SendKeys(door, "p2\r5\ryq");
    std::string got;
    ASSERT_TRUE(ReadUntil(door, got, ""));
    EXPECT_EQ(WaitForDoor(door), 0);
    EXPECT_EQ(Flushes(log), call == 1 ? 4 : 3) << ReadFile(log);
  }
  EXPECT_EQ(Pledged(2), 25);
  std::string marked = "door,pledge,3,42,Janey,Jane Caller,2,Kingdom of Ash,5,";
  EXPECT_EQ(LedgerLines(Ledger()), (std::vector<std::string>{marked + "20,applied", marked + "25,applied"}));
  EXPECT_EQ(Plain(), Join(BoardBulletin(Row("Kingdom of Ash", " Need Pledges", "    $40    $25     $0"), "   $120")));

  std::string log = logs / "qvltool.log";
  RunOptions options;
  options.args = TracingFlushes(log);
  for (const char* arg : {QVLTOOL_BINARY, "pledge", "--from", "Jo", "2", "5"}) options.args.push_back(arg);
  options.hostProgram = true;
  options.env = {{"ASAN_OPTIONS", "detect_leaks=0"}};
  RunResult pledged = RunProgram("/usr/bin/strace", dir_.path(), options);
  EXPECT_EQ(pledged.exitCode, 0) << pledged.err;
  EXPECT_EQ(Flushes(log), 3) << ReadFile(log);
  EXPECT_EQ(Pledged(2), 30);
  EXPECT_EQ(LedgerLines(Ledger()).back(), "sysop,pledge,,,Jo,,2,Kingdom of Ash,5,30,applied");
}

TEST_F(DoorCallTest, ALockedDriveIsWaitedForWithALineAndThenTriedLater) {
  FileLock held;
  Status taken = TakeLock(dir_ / "QVL.LCK", true, true, 0, held);
  ASSERT_TRUE(taken.ok()) << taken.message;
  DoorCall call = StartCall(Binary(), dir_.path(), Door32{}, {"--wait", "1"});
  SendKeys(call, kKeysPledge25AndQuit);
  std::string got;
  ASSERT_TRUE(ReadUntil(call, got, ""));
  EXPECT_EQ(WaitForDoor(call), 0);
  ReleaseLock(held);
  EXPECT_NE(got.find("(Y/N): Y\r\nAnother node is recording a pledge; waiting for it to finish...\r\n"
                     "The pledge drive is busy; please try again later. Nothing was recorded.\r\n" +
                     kMenuText),
            std::string::npos)
      << got;
  EXPECT_EQ(Ledger(), "");
  EXPECT_EQ(Pledged(2), 15);
}

TEST_F(DoorCallTest, PledgesPerCallAreCappedAndTheCallerSeesTheirOwn) {
  Doors(DoorFile({{"The Board", 3, 50, 50, 50}, {"Kingdom of Ash", 0, 400, 15, 0}}));
  DoorCall call = StartCall(Binary(), dir_.path(), Door32{}, {"--pledges", "2"});
  SendKeys(call, "p2\r10\ryp2\r5\rypmq");
  std::string got;
  ASSERT_TRUE(ReadUntil(call, got, ""));
  EXPECT_EQ(WaitForDoor(call), 0);
  EXPECT_EQ(Pledged(2), 30);
  std::string tail =
      "Your choice (P, M or Q): P\r\nThat makes 2 pledges this call, the most one call takes. Thank you!\r\n" +
      kMenuText + MyPledges("Janey", KingdomPledges("    $15     $0    $15")) + kMenuText + "Q\r\n" + kGoodbyeLine;
  EXPECT_TRUE(EndsWith(got, tail)) << got.substr(got.size() > 600 ? got.size() - 600 : 0);
}

TEST_F(DoorCallTest, AWrongDropFileOrConnectionIsRefusedAndNothingChanges) {
  struct Case {
    std::string dropFile;
    std::string message;
  } cases[] = {
      {"1\r\n0\r\n", "qvldoor: DOOR32.SYS: DOOR32.SYS has 2 lines; line 5 (user record number) is missing\n"},
      {Door32Text(Door32{.comm = 1, .handle = 1}),
       "qvldoor: DOOR32.SYS names a serial port: qvldoor does not drive serial ports; run it with --stdio where the "
       "board redirects a door's standard input and output, or give it a telnet socket in DOOR32.SYS\n"},
      {Door32Text(Door32{.comm = 2, .handle = 0}), "qvldoor: the drop file's handle 0 is not a socket\n"},
  };
  for (const Case& c : cases) {
    WriteFile(dir_ / "DOOR32.SYS", c.dropFile);
    RunOptions options;
    options.args = {"DOOR32.SYS"};
    RunResult result = RunProgram(Binary(), dir_.path(), options);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, c.message);
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(FileExists(dir_ / "QVL.LCK"));
  }
  RunOptions missing;
  missing.args = {"NODROP.SYS"};
  RunResult result = RunProgram(Binary(), dir_.path(), missing);
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.err, "qvldoor: cannot read the drop file: NODROP.SYS: No such file or directory\n");
}

TEST_F(DoorCallTest, ABulletinThatCannotBeWrittenNeverEndsTheCall) {
  std::filesystem::remove(dir_ / "OUT");
  DoorCall call = StartCall(Binary(), dir_.path(), Door32{}, {});
  SendKeys(call, kKeysPledge25AndQuit);
  std::string got;
  ASSERT_TRUE(ReadUntil(call, got, ""));
  EXPECT_EQ(WaitForDoor(call), 0);
  EXPECT_TRUE(EndsWith(got, kTotalsAfter25 + "\r\n" + kMenuText + "Q\r\n" + kGoodbyeLine));
  EXPECT_EQ(Pledged(2), 40);
  EXPECT_EQ(LedgerLines(Ledger()), std::vector<std::string>{kLedgerLineOf25});
}

// The bytes that a board reads from its end of the call within `ms`.
std::string BoardReads(const DoorCall& call, int ms = 300) {
  std::string got;
  for (;;) {
    pollfd p = {call.board, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return got;
    char buffer[256];
    ssize_t n = recv(call.board, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n <= 0) return got;
    got.append(buffer, static_cast<size_t>(n));
  }
}

TEST_F(DoorCallTest, KeysTypedAfterTheLastKeyAreLeftForTheBoard) {
  DoorCall call = StartCallKeepingTheLine(Binary(), dir_.path(), Door32{}, {});
  SendKeys(call, "QQ");  // in one write, before the menu is even shown
  std::string got;
  ASSERT_TRUE(ReadUntil(call, got, kGoodbyeLine));
  EXPECT_EQ(WaitForDoor(call), 0);
  EXPECT_EQ(got, kGreeting + Join(AsciiScreen(BoardBulletin(kKingdomBefore, "   $110"))) + kMenuText +
                     kNegotiationAnswers + "Q\r\n" + kGoodbyeLine);
  EXPECT_EQ(BoardReads(call), "Q");
  close(call.board);
}

// The board holds the line through the door and hangs up after it: the key
// left on the line is the board's, and the door's last screen is the
// caller's whole, the call ending in order, not reset.
TEST_F(DoorCallTest, TheGoodbyeReachesACallerWhoTypedOnAfterTheLastKey) {
  DoorCall call = StartCall(Binary(), dir_.path(), Door32{}, {});
  SendKeys(call, "qx");
  std::string got;
  ASSERT_TRUE(ReadUntil(call, got, ""));
  EXPECT_EQ(WaitForDoor(call), 0);
  EXPECT_EQ(got, kGreeting + Join(AsciiScreen(BoardBulletin(kKingdomBefore, "   $110"))) + kMenuText +
                     kNegotiationAnswers + "Q\r\n" + kGoodbyeLine);
}

TEST_F(DoorCallTest, ALineClientsEnterAfterAHotKeyIsPartOfTheKey) {
  DoorCall call = StartCallKeepingTheLine(Binary(), dir_.path(), Door32{}, {});
  // A line at a time, as nc sends them; the last line's Enter and what
  // follows are the board's.
  const std::vector<std::pair<std::string, std::string>> lines = {{"p\r\n", kSlotQuestion},
                                                                  {"2\r\n", kAmountQuestion},
                                                                  {"25\r\n", "(Y/N): "},
                                                                  {"y\r\n", kMenuText},
                                                                  {"q\r\nX", kGoodbyeLine}};
  std::string got;
  ASSERT_TRUE(ReadUntil(call, got, kMenuText));
  for (const auto& [line, answerEnd] : lines) {
    SCOPED_TRACE(line);
    SendKeys(call, line);
    ASSERT_TRUE(ReadUntil(call, got, answerEnd)) << got;
  }
  EXPECT_EQ(WaitForDoor(call), 0);
  EXPECT_EQ(got, kGreeting + Join(AsciiScreen(BoardBulletin(kKingdomBefore, "   $110"))) + kMenuText +
                     kNegotiationAnswers + kPledgeOf25 + kMenuText + "Q\r\n" + kGoodbyeLine);
  EXPECT_EQ(LedgerLines(Ledger()), std::vector<std::string>{kLedgerLineOf25});
  EXPECT_EQ(BoardReads(call), "\r\nX");
  close(call.board);
}

TEST_F(DoorCallTest, KeepalivesAreNoKeysAndTheIdleLimitStillEndsTheCall) {
  DoorCall call = StartCall(Binary(), dir_.path(), Door32{}, {"--idle", "1"});
  std::string got;
  ASSERT_TRUE(ReadUntil(call, got, kMenuText));
  auto start = std::chrono::steady_clock::now();
  std::atomic<bool> stop = false;
  // Telnet NOP and NUL in turn, each 0.3 s, as clients and boards keep a line.
  std::thread keepalive([&] {
    for (int i = 0; i < 10 && !stop; ++i) {
      SendKeys(call, i % 2 == 0 ? std::string("\xFF\xF1") : std::string(1, '\0'));
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
  });
  EXPECT_TRUE(ReadUntil(call, got, ""));
  EXPECT_EQ(WaitForDoor(call), 0);
  auto took = std::chrono::steady_clock::now() - start;
  stop = true;
  keepalive.join();
  EXPECT_LT(took, std::chrono::milliseconds(2500));
  EXPECT_TRUE(EndsWith(got, kMenuText + kNegotiationAnswers + "\r\nNo key for too long: the door closes. Goodbye!\r\n"))
      << got;
}

TEST_F(DoorCallTest, EscapeSequencesAndNulsTypedIntoFieldsAreDroppedWhole) {
  DoorCall call = StartCall(Binary(), dir_.path(), Door32{}, {});
  std::string got;
  ASSERT_TRUE(ReadUntil(call, got, kMenuText));
  SendKeys(call, kKeysSequencesInTheSlot);
  ASSERT_TRUE(ReadUntil(call, got, kAmountQuestion));
  // An unfinished one is given up after a short while: the keys after it count.
  SendKeys(call, "\x1b[1;");
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  // A NUL inside the field is no key.
  SendKeys(call, std::string("2\0"
                             "5\r",
                             4));
  ASSERT_TRUE(ReadUntil(call, got, "(Y/N): "));
  SendKeys(call, "yq");
  ASSERT_TRUE(ReadUntil(call, got, ""));
  EXPECT_EQ(WaitForDoor(call), 0);
  EXPECT_EQ(got, kGreeting + Join(AsciiScreen(BoardBulletin(kKingdomBefore, "   $110"))) + kMenuText +
                     kNegotiationAnswers + kPledgeOf25 + kMenuText + "Q\r\n" + kGoodbyeLine);
  EXPECT_EQ(LedgerLines(Ledger()), std::vector<std::string>{kLedgerLineOf25});
}

TEST_F(DoorCallTest, WhenNoDoorNeedsPledgesThePledgeSaysSoAtOnce) {
  Doors(DoorFile(WorkedExampleDoors()));
  DoorCall call = StartCall(Binary(), dir_.path(), Door32{}, {});
  SendKeys(call, "pq");
  std::string got;
  ASSERT_TRUE(ReadUntil(call, got, ""));
  EXPECT_EQ(WaitForDoor(call), 0);
  EXPECT_TRUE(EndsWith(got, kMenuText + kNegotiationAnswers + "P\r\n\r\nNo door needs pledges just now.\r\n" +
                                kMenuText + "Q\r\n" + kGoodbyeLine))
      << got;
}

TEST_F(DoorCallTest, EachCharacterSetGetsItsOwnBytesAndCodePage437TheSameAsEver) {
  Doors(DoorFile(WorkedExampleDoors()));
  struct Case {
    std::vector<std::string> args;
    int emulation;
    std::vector<std::string> bulletin;
  } cases[] = {
      {{}, 1, WorkedExampleColour()},
      {{"--charset", "cp437"}, 1, WorkedExampleColour()},
      {{"--charset", "utf8"}, 1, WithRule(WorkedExampleColour(), "\xE2\x94\x80")},  // U+2500
      {{"--charset", "ascii"}, 1, WithRule(WorkedExampleColour(), "-")},
      {{}, 0, WithRule(WorkedExamplePlain(), "-")},
      {{"--charset", "UTF-8"}, 0, WithRule(WorkedExamplePlain(), "\xE2\x94\x80")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.args.empty() ? std::string("from the drop file") : c.args[1]) + ", emulation " +
                 std::to_string(c.emulation));
    Door32 caller;
    caller.emulation = c.emulation;
    DoorCall call = StartCall(Binary(), dir_.path(), caller, c.args);
    SendKeys(call, "Q");
    std::string got;
    ASSERT_TRUE(ReadUntil(call, got, ""));
    EXPECT_EQ(WaitForDoor(call), 0);
    EXPECT_EQ(got, kGreeting + (c.emulation == 1 ? kClearScreen : "") + Join(c.bulletin) +
                       (c.emulation == 1 ? "\x1b[0m" : "") + kMenuText + kNegotiationAnswers + "Q\r\n" + kGoodbyeLine);
  }
}

TEST_F(DoorCallTest, AUtf8CallersCharactersPastAsciiAreDroppedWholeFromAField) {
  DoorCall call = StartCall(Binary(), dir_.path(), Door32{}, {"--charset", "utf8"});
  // U+011B is C4 9B: its second byte is no CSI for a UTF-8 caller. U+009B
  // (C2 9B) is.
  SendKeys(call,
           "p2\xC4\x9B\xC2\x9B"
           "5C\r25\ryq");
  std::string got;
  ASSERT_TRUE(ReadUntil(call, got, ""));
  EXPECT_EQ(WaitForDoor(call), 0);
  EXPECT_NE(got.find(kMenuText + kNegotiationAnswers + kPledgeOf25), std::string::npos) << got;
  EXPECT_EQ(LedgerLines(Ledger()), std::vector<std::string>{kLedgerLineOf25});
}

TEST_F(DoorCallTest, AWrongCharacterSetIsRefused) {
  WriteFile(dir_ / "DOOR32.SYS", Door32Text(Door32{}));
  RunOptions options;
  options.args = {"--charset", "latin1", "DOOR32.SYS"};
  RunResult result = RunProgram(Binary(), dir_.path(), options);
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_NE(result.err.find("the character set must be cp437, utf8 or ascii"), std::string::npos) << result.err;
}

TEST_F(DoorCallTest, AnErrorScreenStaysUntilTheCallerPressesAKey) {
  // Once where the call starts (the drive's directory cannot be gone into),
  // once in the visit (QVL.DAT there, but no file to read); the log where
  // --log puts it has the sysop's side.
  TempDir logs;
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::function<void()> setUp;
    int exit;
  } cases[] = {
      // clang-format off
      {"no directory where --drive says", {"--drive", "GONE", "--log", logs / "door.log"}, [] {}, 2},
      {"QVL.DAT a directory", {"--log", logs / "door.log"},
       [this] {
         std::filesystem::remove(dir_ / "QVL.DAT");
         std::filesystem::create_directory(dir_ / "QVL.DAT");
       },
       3},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.setUp();
    DoorCall call = StartCall(Binary(), dir_.path(), Door32{}, c.args);
    std::string got;
    ASSERT_TRUE(ReadUntil(call, got, kPressAKeyLine + kNegotiationAnswers));
    EXPECT_EQ(got, kGreeting +
                       "\r\nThe pledge drive cannot be read just now; the sysop is told.\r\n"
                       "Press a key to go back to the board.\r\n" +
                       kNegotiationAnswers);
    // Still there a second later: the board has not cleared it yet.
    EXPECT_FALSE(ReadUntil(call, got, "", 1));
    SendKeys(call, "x");
    EXPECT_TRUE(ReadUntil(call, got, "", 3));
    EXPECT_EQ(WaitForDoor(call), c.exit);
    std::vector<std::string> log = SplitLines(ReadFile(logs / "door.log"));
    ASSERT_EQ(log.size(), 3u);
    EXPECT_TRUE(EndsWith(log[0], " node 3  call begins: Janey (user 42, Jane Caller), DOOR32.SYS, 60 minutes left"))
        << log[0];
    EXPECT_NE(log[1].find(c.exit == 2 ? " node 3  the drive directory " : " node 3  QVL.DAT in "), std::string::npos)
        << log[1];
    EXPECT_TRUE(EndsWith(log[2], " node 3  call ends: error, exit code " + std::to_string(c.exit))) << log[2];
    std::filesystem::remove(logs / "door.log");
  }
}

// "My pledges" reads the door names from the drive: a QVL.CTL cut short
// while the caller is at the menu ends the call with the drive's screen, as
// the pledge dialogue does, never "none on record yet".
TEST_F(DoorCallTest, MyPledgesOnADriveThatCannotBeReadEndsTheCallWithItsScreen) {
  DoorCall call = StartCall(Binary(), dir_.path(), Door32{}, {});
  std::string got;
  ASSERT_TRUE(ReadUntil(call, got, kMenuText + kNegotiationAnswers));
  WriteFile(dir_ / "QVL.CTL", ReadFile(dir_ / "QVL.CTL").substr(0, 300));
  got.clear();
  SendKeys(call, "m");
  ASSERT_TRUE(ReadUntil(call, got, kPressAKeyLine));
  EXPECT_EQ(got,
            "M\r\n\r\nThe pledge drive cannot be read just now; the sysop is told.\r\n"
            "Press a key to go back to the board.\r\n");
  SendKeys(call, "x");
  EXPECT_TRUE(ReadUntil(call, got, "", 3));
  EXPECT_EQ(WaitForDoor(call), 3);
  EXPECT_EQ(got.find("none on record"), std::string::npos) << got;
}

// The end of the sysop's line for a pledge not recorded: what the door's
// user must be able to write.
std::string DoorUserCanWrite(const std::string& drive) {
  const passwd* user = getpwuid(geteuid());
  return "; the door's user (" + std::string(user != nullptr ? user->pw_name : "") +
         ") must be able to write the drive directory " + std::filesystem::canonical(drive).string() +
         " and QVL.LCK, QVLEDGER.CSV and QVL.DAT in it, each a plain file; `qvltool check` there tells more\n";
}

const char kThanksOf5[] = "\r\nThank you, =Bo+! Your pledge of $5 is recorded.\r\n";

// A journal naming files outside the drive (an older qvltool's form) is set
// aside by the door's pledge as by qvltool, the sysop told so, and the pledge
// goes on: nothing it names is touched.
TEST_F(DoorCallTest, AJournalNamingOtherFilesIsSetAsideAndNothingItNamesIsTouched) {
  TempDir outside;
  WriteFile(outside / "a", "the sysop's own a\n");
  WriteFile(outside / "b", "the sysop's own b\n");
  const std::string journal = outside / "a\t" + outside / "b\t\n";
  WriteFile(dir_ / "QVL.JNL", journal);
  WriteFile(dir_ / "DOOR.SYS", DoorSys("24", "3600", "=Bo+"));
  std::string control = ReadFile(dir_ / "QVL.CTL");
  RunResult result = RunOnStdio(dir_.path(), "p2\n5\ny", "DOOR.SYS");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.out.find("Your pledge of $5 is recorded."), std::string::npos) << result.out;
  std::string aside;
  for (const std::string& name : ListDirectory(dir_.path()))
    if (name.rfind("QVL.BAD.", 0) == 0) aside = name;
  ASSERT_EQ(aside.size(), 14u);
  EXPECT_EQ(result.err,
            "qvldoor: QVL.JNL was never finished (it is not a journal of this qvltool's format (an older qvltool's, "
            "or another file)), so nothing was replaced by it (if an older qvltool was stopped while it replaced both "
            "files, see that QVL.CTL and QVL.DAT go together: `qvltool dump`, then `qvltool build --force`): it is "
            "set aside as ./" +
                aside +
                ", which no edit reads; remove it once you have looked at "
                "it\n");
  EXPECT_EQ(ReadFile(outside / "a"), "the sysop's own a\n");
  EXPECT_EQ(ReadFile(outside / "b"), "the sysop's own b\n");
  EXPECT_EQ(ListDirectory(outside.path()), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(ReadFile(dir_ / aside), journal);
  EXPECT_FALSE(FileExists(dir_ / "QVL.JNL"));
  EXPECT_EQ(ReadFile(dir_ / "QVL.CTL"), control);
}

// A QVL.DAT longer than quovalen's 50 records is never written back cut to
// 50: the door refuses the pledge as qvltool refuses the edit, and the 51st
// record stays.
TEST_F(DoorCallTest, ADoorFileBeyondFiftyRecordsIsRefusedAndKeepsItsRest) {
  std::vector<TestDoor> doors = BoardDoors();
  doors.resize(50);
  doors.push_back({"The fifty-first", 0, 10, 0, 0});
  Doors(DoorFile(doors));
  std::string before = ReadFile(dir_ / "QVL.DAT");
  ASSERT_EQ(before.size(), 51u * 438);
  WriteFile(dir_ / "DOOR.SYS", DoorSys("60", "3600", "=Bo+"));
  RunResult result = RunOnStdio(dir_.path(), "p2\n5\ny", "DOOR.SYS");
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_NE(result.out.find("(Y/N): Y\r\n" + kCannotRecordLine), std::string::npos) << result.out;
  EXPECT_EQ(result.err,
            "qvldoor: a pledge was not recorded: QVL.DAT is 22338 bytes, more than the 50 records quovalen reads: an "
            "edit would drop the rest; make it 50 records with `qvltool dump` and `qvltool build --force`" +
                DoorUserCanWrite(dir_.path()));
  EXPECT_EQ(ReadFile(dir_ / "QVL.DAT"), before);
  EXPECT_EQ(Ledger(), "");
}

// A step after the commit fails: the directory's flush after QVL.DAT's rename
// (the fourth fsync: the new ledger's line, its directory, the temporary,
// then the directory), or the ledger's mark after it (its pwrite). The pledge
// stands: the caller sees the thanks as for any pledge, the sysop a warning
// saying it is recorded and what failed, and the door ends with 4.
TEST_F(DoorCallTest, AStepFailingAfterThePledgeThanksTheCallerAndWarnsTheSysop) {
  std::string whyNot = WhyStraceCannotTrace();
  if (!whyNot.empty()) GTEST_SKIP() << whyNot;
  if (TargetCommand(Binary()).size() > 1) GTEST_SKIP() << "strace would trace the emulator";
  const std::string recorded = "qvldoor: a pledge of $5 to slot 2 is recorded, but a step after it failed: ";
  const std::string thanked = "; the caller was thanked: do not enter it again\n";
  struct {
    std::string inject, err, state;
  } cases[] = {
      // clang-format off
      {"fsync:error=EIO:when=4", recorded + ".: cannot flush the directory to the disk: Input/output error" + thanked,
       "applied"},
      {"pwrite64:error=EIO:when=1",
       recorded + "QVLEDGER.CSV: cannot write: Input/output error (the entry stays pending; the next edit of the "
                  "drive marks it applied)" + thanked,
       "pending"},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inject);
    Clear();
    StandardControl();
    Doors(DoorFile(BoardDoors()));
    WriteFile(dir_ / "DOOR.SYS", DoorSys("60", "3600", "=Bo+"));
    TempDir logs;
    std::string call = c.inject.substr(0, c.inject.find(':'));
    RunResult result = RunOnStdio(
        dir_.path(), "p2\n5\ny", "DOOR.SYS",
        {"/usr/bin/strace", "-f", "-y", "-o", logs / "calls.log", "-e", "trace=" + call, "-e", "inject=" + c.inject});
    if (call == "fsync") {
      std::string log = ReadFile(logs / "calls.log");
      size_t injected = log.find("(INJECTED)");
      ASSERT_NE(injected, std::string::npos) << log;
      std::string line = log.substr(0, injected);
      line = line.substr(line.rfind('\n') + 1);
      std::string failed = "<";  // built up: gcc 12 takes "<" + a temporary for an overlapping copy
      failed += std::filesystem::canonical(dir_.path()).string();
      failed += ">) = -1 EIO";
      EXPECT_NE(line.find(failed), std::string::npos) << line;
    }
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_EQ(result.err, c.err);
    EXPECT_NE(result.out.find("(Y/N): Y\r\n" + std::string(kThanksOf5)), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("cannot"), std::string::npos) << result.out;
    EXPECT_EQ(Pledged(2), 20);
    EXPECT_EQ(LedgerLines(Ledger()),
              std::vector<std::string>{"door,pledge,5,9,'=Bo+,Bo Real,2,Kingdom of Ash,5,20," + c.state});
  }
}

// A FIFO as the ledger would hold the door, the lock in its hand, until
// someone wrote to it: it is refused at once and nothing is recorded.
TEST_F(DoorCallTest, AFifoAsTheLedgerIsRefusedAtOnce) {
  ASSERT_EQ(mkfifo((dir_ / "QVLEDGER.CSV").c_str(), 0666), 0);
  auto started = std::chrono::steady_clock::now();
  DoorCall call = StartCall(Binary(), dir_.path(), Door32{}, {});
  SendKeys(call, kKeysPledge25AndQuit);
  std::string got;
  ASSERT_TRUE(ReadUntil(call, got, ""));
  EXPECT_EQ(WaitForDoor(call), 3);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_NE(got.find("(Y/N): Y\r\n"), std::string::npos) << got;
  EXPECT_NE(got.find("cannot be changed just now"), std::string::npos) << got;
  EXPECT_EQ(Pledged(2), 15);
}

// The ledger is a CSV a sysop may edit in a spreadsheet: lines whose slot,
// amount or state no entry has are left out of "My pledges", which once
// indexed its door table by the slot as written.
TEST_F(DoorCallTest, HandEditedLedgerLinesAreLeftOutOfTheCallersPledges) {
  WriteFile(dir_ / "QVLEDGER.CSV",
            std::string("\xEF\xBB\xBF") +
                "time_utc,source,kind,node,user,alias,real_name,slot,door,amount,total_after,state\r\n"
                "2026-12-23T10:15:07Z,door,pledge,3,42,Janey,Jane Doe,999999,Far,5,20,applied\r\n"
                "2026-12-23T10:15:07Z,door,pledge,3,42,Janey,Jane Doe,0,None,5,20,applied\r\n"
                "2026-12-23T10:15:07Z,door,pledge,3,42,Janey,Jane Doe,2,Kingdom of Ash,70000,70000,applied\r\n"
                "2026-12-23T10:15:07Z,door,pledge,3,42,Janey,Jane Doe,2,Kingdom of Ash,7,7,applied\r\n");
  DoorCall call = StartCall(Binary(), dir_.path(), Door32{}, {});
  SendKeys(call, "mq");
  std::string got;
  ASSERT_TRUE(ReadUntil(call, got, ""));
  EXPECT_EQ(WaitForDoor(call), 0);
  std::string tail = MyPledges("Janey", KingdomPledges("     $7     $0     $7")) + kMenuText + "Q\r\n" + kGoodbyeLine;
  EXPECT_TRUE(EndsWith(got, tail)) << got.substr(got.size() > 600 ? got.size() - 600 : 0);
}

// "My pledges" keeps only its caller's lines: a ledger of a million other
// callers (each with a user record and an alias of their own) costs the door
// next to no memory, and the caller's sums are those of their door line and
// of the sysop's payment by their alias.
TEST_F(DoorCallTest, MyPledgesOnALedgerOfAMillionCallersKeepsOnlyTheCallersLines) {
  if (std::getenv("ASAN_OPTIONS") != nullptr)
    GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine: the peak would measure it";
  // Under an emulator the scan is slower; a fifth of the callers still shows
  // an index of them all.
  const int callers = TargetCommand(Binary()).size() > 1 ? 200000 : 1000000;
  std::string ledger =
      "\xEF\xBB\xBF"
      "time_utc,source,kind,node,user,alias,real_name,slot,door,amount,total_after,state\r\n"
      "2026-12-23T10:15:07Z,door,pledge,3,42,Janey,Jane Caller,2,Kingdom of Ash,5,20,applied\r\n";
  ledger.reserve(ledger.size() + 72u * static_cast<size_t>(callers) + 100);
  for (int n = 1; n <= callers; ++n) {
    // Appended piece by piece: GCC 12 warns wrongly (-Wrestrict) of a literal joined to a string.
    ledger.append("2026-12-23T10:15:07Z,door,pledge,1,").append(std::to_string(1000 + n)).append(",c");
    ledger.append(std::to_string(n)).append(",,2,Kingdom of Ash,1,1,applied\r\n");
  }
  ledger += "2026-12-24T09:00:00Z,sysop,payment,,,janey,,2,Kingdom of Ash,3,3,applied\r\n";
  WriteFile(dir_ / "QVLEDGER.CSV", ledger);
  std::string().swap(ledger);

  DoorCall call = StartCall(Binary(), dir_.path(), Door32{}, {});
  std::string got;
  ASSERT_TRUE(ReadUntil(call, got, kMenuText));
  long before = PeakKibNow(call);
  SendKeys(call, "mq");
  std::string rest;
  std::thread reader([&] { ReadUntil(call, rest, "", 60); });
  int exit = 0;
  long peak = PeakKibUntilEnd(call, exit, 60);
  reader.join();
  EXPECT_EQ(exit, 0);
  EXPECT_LT(peak - before, 4 * 1024) << before << " KiB at the menu, " << peak << " KiB at the most";
  std::string tail = "M\r\n\r\nYour pledges, Janey:\r\n  Slot  Door" + Blanks(36) + "Pledged   Paid   Owed\r\n" +
                     "     2  Kingdom of Ash" + Blanks(26) + "     $5     $3     $2\r\n" + kMenuText + "Q\r\n" +
                     kGoodbyeLine;
  EXPECT_TRUE(EndsWith(rest, tail)) << rest.substr(rest.size() > 600 ? rest.size() - 600 : 0);
}

}  // namespace

namespace {

// qvldoor on standard streams in `cwd`, `keys` its whole input, with `args`.
RunResult RunDoor(const std::string& cwd, const std::string& keys, const std::vector<std::string>& args) {
  RunOptions options;
  options.pipeInput = true;
  options.input = keys;
  options.args = args;
  return RunProgram(Binary(), cwd, options);
}

TEST_F(DoorCallTest, TheDriveGivenFromAnotherDirectoryAndALowerCaseDoorSysMakeAPledge) {
  std::string sys = DoorSys("24", "3600", "Bobo");
  sys.replace(0, 5, "com0:");
  std::filesystem::create_directories(dir_ / "NODE5");
  WriteFile(dir_ / "NODE5/door.sys", sys);
  RunResult result = RunDoor(dir_ / "NODE5", kKeysPledge5AndQuit, {"--drive", dir_.path(), "DOOR.SYS"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(LedgerLines(Ledger()),
            std::vector<std::string>{"door,pledge,5,9,Bobo,Bo Real,2,Kingdom of Ash,5,20,applied"});
  EXPECT_FALSE(FileExists(dir_ / "NODE5/QVLEDGER.CSV"));
}

TEST_F(DoorCallTest, NoPledgesAndNoDollarsAreRefusedOptions) {
  WriteFile(dir_ / "DOOR.SYS", DoorSys("24", "3600"));
  for (const char* option : {"--max-pledge", "--pledges"}) {
    SCOPED_TRACE(option);
    RunResult result = RunDoor(dir_.path(), kKeysPledge5AndQuit, {option, "0", "DOOR.SYS"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find(option), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
  }
  EXPECT_EQ(Ledger(), "");
}

TEST_F(DoorCallTest, EachFailureOfACallIsOneLineForTheSysopAndItsExitCode) {
  WriteFile(dir_ / "DOOR.SYS", DoorSys("24", "3600"));
  std::string here = dir_.path();
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string cwd;
    std::function<void()> setUp;
    int exit;
    std::string err;  // the whole line, or its start when `errStart`
    bool errStart;
    std::string callerSees;  // in what the caller saw
  } cases[] = {
      // clang-format off
      {"no --drive", {here + "/DOOR.SYS"}, here + "/EMPTY", [] {}, 3,
       "qvldoor: " + here + "/EMPTY holds no pledge drive (no QVL.CTL, no QVL.DAT): give the drive's directory with "
       "--drive DIR\n", false, "The pledge drive cannot be read just now; the sysop is told."},
      {"a missing directory", {"--drive", here + "/GONE", "DOOR.SYS"}, here, [] {}, 2,
       "qvldoor: the drive directory " + here + "/GONE cannot be used: ", true,
       "The pledge drive cannot be read just now; the sysop is told."},
      {"no QVL.DAT", {"DOOR.SYS"}, here, [this] { std::filesystem::remove(dir_ / "QVL.DAT"); }, 3,
       "qvldoor: " + here + " has no QVL.DAT: the drive is not whole; `qvltool check` in it tells what to do\n", false,
       "The pledge drive cannot be read just now; the sysop is told."},
      {"the lock file a directory", {"DOOR.SYS"}, here,
       [this] { std::filesystem::create_directories(dir_ / "QVL.LCK"); }, 3,
       "qvldoor: a pledge was not recorded: cannot take the drive's lock " + here + "/QVL.LCK: ", true,
       "The pledge drive cannot be changed just now; the sysop is told. Nothing was recorded."},
      {"the ledger a directory", {"DOOR.SYS"}, here,
       [this] { std::filesystem::create_directories(dir_ / "QVLEDGER.CSV"); }, 3,
       "qvldoor: a pledge was not recorded: ", true,
       "The pledge drive cannot be changed just now; the sysop is told. Nothing was recorded."},
      // A FIFO would hold the door until someone wrote to it.
      {"the lock file a FIFO", {"DOOR.SYS"}, here, [this] { mkfifo((dir_ / "QVL.LCK").c_str(), 0666); }, 3,
       "qvldoor: a pledge was not recorded: cannot take the drive's lock " + here + "/QVL.LCK: QVL.LCK is a FIFO "
       "(named pipe), not a plain file: the drive's files are plain files; move it away; ", true,
       "The pledge drive cannot be changed just now; the sysop is told. Nothing was recorded."},
      {"the journal a FIFO", {"DOOR.SYS"}, here, [this] { mkfifo((dir_ / "QVL.JNL").c_str(), 0666); }, 3,
       "qvldoor: a pledge was not recorded: QVL.JNL is a FIFO (named pipe), not a plain file: the drive's files are "
       "plain files; move it away; until then no edit goes ahead and quovalen does not run; ", true,
       "The pledge drive cannot be changed just now; the sysop is told. Nothing was recorded."},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clear();
    StandardControl();
    Doors(DoorFile(BoardDoors()));
    WriteFile(dir_ / "DOOR.SYS", DoorSys("24", "3600"));
    std::filesystem::create_directories(dir_ / "EMPTY");
    c.setUp();
    RunResult result = RunDoor(c.cwd, kKeysPledge5AndQuit, c.args);
    EXPECT_EQ(result.exitCode, c.exit);
    // A drive directory that is not there has no room for the log either:
    // standard error says so first, and the call goes on.
    const std::string noLog = "qvldoor: the log cannot be written (the call goes on): " + here +
                              "/GONE/QVLDOOR.LOG: No such file or directory\n";
    if (c.name == "a missing directory") {
      EXPECT_EQ(result.err.substr(0, noLog.size()), noLog) << result.err;
      result.err.erase(0, noLog.size());
    }
    // The caller is told what happened, never where or in what number.
    EXPECT_EQ(result.out.find("DOS error"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find(here), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("qvldoor"), std::string::npos) << result.out;
    if (c.errStart) {
      EXPECT_EQ(result.err.substr(0, c.err.size()), c.err) << result.err;
      EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    } else {
      EXPECT_EQ(result.err, c.err);
    }
    EXPECT_NE(result.out.find(c.callerSees), std::string::npos) << result.out;
    if (FileExists(dir_ / "QVL.DAT")) {
      EXPECT_EQ(Pledged(2), 15);
    }
  }
  // Where the drive cannot be changed, the fix names the door's user.
  RunResult result = RunDoor(here, kKeysPledge5AndQuit, {"DOOR.SYS"});
  EXPECT_NE(result.err.find("; the door's user ("), std::string::npos) << result.err;
  EXPECT_NE(result.err.find(") must be able to write the drive directory " + here +
                            " and QVL.LCK, QVLEDGER.CSV and "
                            "QVL.DAT in it, each a plain file"),
            std::string::npos)
      << result.err;
}

TEST_F(DoorCallTest, ADropFileThatIsNotAFileIsRefusedAtOnce) {
  ASSERT_EQ(mkfifo((dir_ / "DOOR32.SYS").c_str(), 0644), 0);
  auto start = std::chrono::steady_clock::now();
  RunResult fifo = RunDoor(dir_.path(), "", {"DOOR32.SYS"});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(fifo.exitCode, 2);
  EXPECT_EQ(fifo.err,
            "qvldoor: cannot read the drop file: DOOR32.SYS is a FIFO, not a file: a drop file is a file the "
            "board writes before it starts the door\n");
  std::filesystem::create_directories(dir_ / "DOOR.SYS");
  RunResult directory = RunDoor(dir_.path(), "", {"--stdio", "DOOR.SYS"});
  EXPECT_EQ(directory.exitCode, 2);
  EXPECT_NE(directory.err.find("DOOR.SYS is a directory, not a file"), std::string::npos) << directory.err;
  // A socket cannot be opened at all, nor a device without its driver:
  // each is named for what it is, not by the open's "No such device or
  // address".
  struct NotAFile {
    const char* name;
    std::function<bool(const std::string& path)> make;
    const char* is;
  } others[] = {
      // clang-format off
      {"a socket", [](const std::string& path) {
         int s = socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address = {};
         address.sun_family = AF_UNIX;
         std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
         bool made = bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
         close(s);
         return made;
       }, "a socket"},
      {"a link to the null device", [](const std::string& path) { return symlink("/dev/null", path.c_str()) == 0; },
       "a device"},
      // Root only: a character device of a driver this host has not.
      {"a device without its driver",
       [](const std::string& path) { return mknod(path.c_str(), S_IFCHR | 0644, makedev(251, 77)) == 0; }, "a device"},
      // clang-format on
  };
  for (const NotAFile& other : others) {
    SCOPED_TRACE(other.name);
    std::filesystem::remove_all(dir_ / "DOOR32.SYS");
    if (!other.make(dir_ / "DOOR32.SYS")) {
      std::cout << "not tried (needs root): " << other.name << "\n";
      continue;
    }
    RunResult result = RunDoor(dir_.path(), "", {"DOOR32.SYS"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, std::string("qvldoor: cannot read the drop file: DOOR32.SYS is ") + other.is +
                              ", not a file: a drop file is a file the board writes before it starts the door\n");
  }
  std::filesystem::remove_all(dir_ / "DOOR32.SYS");
}

// A connection that fails other than by a hang-up (a read or a write error,
// a wait on a handle that is not open) is said for the sysop and ends the
// door with exit code 2; the caller saw the screens until then. A hang-up
// stays an ordinary end: exit 0, no word.
TEST_F(DoorCallTest, AFailingConnectionIsSaidForTheSysopWithExitCode2) {
  WriteFile(dir_ / "DOOR.SYS", DoorSys("24", "3600"));
  const std::string screens = Join(AsciiScreen(BoardBulletin(kKingdomBefore, "   $110"))) + kMenuText;
  struct Case {
    const char* name;
    std::string redirect;  // of the door's standard streams, as a shell writes it
    int exit;
    std::string err;
    std::string out;
  } cases[] = {
      {"standard input a directory", "< .", 2,
       "qvldoor: the caller's connection failed: cannot read the caller's keys: Is a directory\n", screens},
      {"standard output a full disk", "< /dev/null > /dev/full", 2,
       "qvldoor: the caller's connection failed: cannot write to the caller: No space left on device\n", ""},
      {"a hang-up: the end of standard input", "< /dev/null", 0, "", screens},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    options.hostProgram = true;
    options.args = {"-c", "exec \"$@\" " + c.redirect, "sh"};
    for (const std::string& word : TargetCommand(Binary())) options.args.push_back(word);
    options.args.insert(options.args.end(), {"--stdio", "DOOR.SYS"});
    RunResult result = RunProgram("/bin/sh", dir_.path(), options);
    EXPECT_EQ(result.exitCode, c.exit);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(Ledger(), "");
  }
}

// A wait on a handle that is not open (no hang-up of a caller's) is the
// connection's failure, kept for the sysop's message.
TEST(Connection, AWaitOnAHandleThatIsNotOpenIsAFailureNotAHangUp) {
  Connection connection;
  connection.in = connection.out = 1000;  // no descriptor of this process
  unsigned char byte = 0;
  size_t got = 0;
  EXPECT_EQ(ReadConnection(connection, &byte, 1, 1000, got), ReadResult::Closed);
  EXPECT_EQ(connection.failure, "cannot wait for the caller's keys: Bad file descriptor");
  connection.failure.clear();
  EXPECT_FALSE(WriteConnection(connection, "x", 1000));
  EXPECT_EQ(connection.failure, "cannot wait to write to the caller: Bad file descriptor");
  // A socket whose caller has gone: a hang-up, no failure.
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  close(pair[1]);
  Connection hungUp;
  hungUp.in = hungUp.out = pair[0];
  hungUp.socket = true;
  EXPECT_EQ(ReadConnection(hungUp, &byte, 1, 1000, got), ReadResult::Closed);
  EXPECT_FALSE(WriteConnection(hungUp, "x", 1000));
  EXPECT_EQ(hungUp.failure, "");
  close(pair[0]);
}

// The manual's promise: a SIGINT ends the door with 255, on a socket and
// under --stdio as on the sysop's terminal; nothing is recorded.
TEST_F(DoorCallTest, ASigintEndsTheDoorWith255OnASocketAndUnderStdio) {
  {
    SCOPED_TRACE("on the socket");
    DoorCall call = StartCall(Binary(), dir_.path(), Door32{}, {});
    std::string got;
    ASSERT_TRUE(ReadUntil(call, got, kMenuText + kNegotiationAnswers));
    kill(call.pid, SIGINT);
    EXPECT_EQ(WaitForDoor(call), 255);
    HangUp(call);
  }
  {
    SCOPED_TRACE("under --stdio, on pipes");
    WriteFile(dir_ / "DOOR.SYS", DoorSys("24", "3600"));
    int in[2], out[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    std::vector<std::string> words = TargetCommand(Binary());
    words.insert(words.end(), {"--stdio", "DOOR.SYS"});
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      if (chdir(dir_.path().c_str()) != 0) _exit(126);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    std::string got;
    char buffer[4096];
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (got.find(kMenuText) == std::string::npos && std::chrono::steady_clock::now() < end) {
      pollfd p = {out[0], POLLIN, 0};
      if (poll(&p, 1, 100) != 1) continue;
      ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
    EXPECT_NE(got.find(kMenuText), std::string::npos) << got;
    // Mid-pledge: the slot typed, the amount not yet.
    ASSERT_EQ(write(in[1], "p2\r", 3), 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 255) << status;
    close(in[1]);
    close(out[0]);
  }
  EXPECT_EQ(Ledger(), "");
  EXPECT_EQ(Pledged(2), 15);
}

TEST_F(DoorCallTest, ACallerWithNoTimeLeftIsToldSoAtOnce) {
  for (const char* seconds : {"0", "-30"}) {
    SCOPED_TRACE(seconds);
    WriteFile(dir_ / "DOOR.SYS", DoorSys("24", seconds));
    RunResult result = RunDoor(dir_.path(), kKeysPledge5AndQuit, {"--stdio", "DOOR.SYS"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "\r\nYour time on the board is up. Goodbye!\r\n");
    EXPECT_EQ(result.err, "");
  }
  EXPECT_EQ(Ledger(), "");
}

TEST_F(DoorCallTest, ATelnetDropFileWithoutASocketIsToldToUseStdio) {
  WriteFile(dir_ / "DOOR32.SYS", Door32Text(Door32{.comm = 2, .handle = -1}));
  RunResult result = RunDoor(dir_.path(), "", {"DOOR32.SYS"});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.err,
            "qvldoor: DOOR32.SYS: DOOR32.SYS line 2 (comm or socket handle) holds '-1': the board gives no "
            "socket; run qvldoor with --stdio where the board gives a door its standard input and output\n");
  // With --stdio the handle is not read: the call is on the standard streams.
  RunResult stdio = RunDoor(dir_.path(), kKeysPledge5AndQuit, {"--stdio", "DOOR32.SYS"});
  EXPECT_EQ(stdio.exitCode, 0) << stdio.err;
  EXPECT_EQ(LedgerLines(Ledger()),
            std::vector<std::string>{"door,pledge,3,42,Janey,Jane Caller,2,Kingdom of Ash,5,20,applied"});
}

}  // namespace

namespace {

// A caller who stops reading: what the door writes fills the pipe to the
// board and nobody takes it. The door gives up after the idle limit (3 s
// here), not a fixed wait of its own, and its log says why.
TEST_F(DoorCallTest, ACallerWhoStopsReadingHoldsTheNodeOnlyForTheIdleLimit) {
  WriteFile(dir_ / "DOOR.SYS", DoorSys("24", "3600"));
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  std::vector<std::string> command = TargetCommand(Binary());
  for (const char* word : {"--idle", "3", "--stdio", "DOOR.SYS"}) command.push_back(word);
  std::vector<char*> argv;
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir_.path().c_str()) != 0) _exit(126);
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[1]);
    close(out[0]);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  // "My pledges" again and again: far more screens than a pipe holds.
  std::string keys(3000, 'm');
  ASSERT_EQ(write(in[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  int status = 0;
  pid_t ended = 0;
  while ((ended = waitpid(pid, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  auto took = std::chrono::steady_clock::now() - start;
  if (ended == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  close(in[1]);
  close(out[0]);
  ASSERT_EQ(ended, pid) << "the door still held the node after 30 s";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_GE(took, std::chrono::seconds(3));
  EXPECT_LT(took, std::chrono::seconds(10));
  std::vector<std::string> log = SplitLines(ReadFile(dir_ / "QVLDOOR.LOG"));
  ASSERT_FALSE(log.empty());
  EXPECT_TRUE(EndsWith(log.back(), " node 5  call ends: idle, exit code 0")) << log.back();
}

// A new log is made as the drive's other files are: the directory's group
// and QVL.DAT's mode, so that the sysop's group reads it; lines are added to
// it call after call.
TEST_F(DoorCallTest, TheLogIsMadeWithTheDrivesGroupAndModeAndAddedTo) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the directory another group";
  const group* nogroup = getgrnam("nogroup");
  if (nogroup == nullptr) nogroup = getgrnam("nobody");
  if (nogroup == nullptr) GTEST_SKIP() << "there is no group nogroup to give the directory";
  ASSERT_EQ(chown(dir_.path().c_str(), 0, nogroup->gr_gid), 0);
  chmod((dir_ / "QVL.DAT").c_str(), 0664);
  WriteFile(dir_ / "DOOR.SYS", DoorSys("24", "3600"));
  for (int call = 1; call <= 2; ++call) {
    RunResult result = RunDoor(dir_.path(), "q", {"--stdio", "DOOR.SYS"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
  }
  struct stat st;
  ASSERT_EQ(stat((dir_ / "QVLDOOR.LOG").c_str(), &st), 0);
  EXPECT_EQ(st.st_gid, nogroup->gr_gid);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  std::vector<std::string> log = SplitLines(ReadFile(dir_ / "QVLDOOR.LOG"));
  ASSERT_EQ(log.size(), 4u);
  EXPECT_TRUE(EndsWith(log[2], " node 5  call begins: Bo Real (user 9, Bo Real), DOOR.SYS (31 lines), 60 minutes left"))
      << log[2];
  EXPECT_TRUE(EndsWith(log[3], " node 5  call ends: quit, exit code 0")) << log[3];
}

// QVL.CTL or QVL.DAT that the door's user can read but not write (the
// drive's group without its write bit, say) is named so, with that user and
// the group set-up that mends it: never "cannot be read".
TEST_F(DoorCallTest, ADriveFileTheDoorsUserCanReadButNotWriteIsNamedSo) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the door as another user";
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "there is no user nobody to run as";
  const std::string here = std::filesystem::canonical(dir_.path()).string();
  struct Case {
    std::vector<std::string> readOnly;
    std::string named, paths, them;
  } cases[] = {
      {{"QVL.DAT"}, "QVL.DAT", here + "/QVL.DAT", "it"},
      {{"QVL.CTL", "QVL.DAT"}, "QVL.CTL and QVL.DAT", here + "/QVL.CTL " + here + "/QVL.DAT", "them"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    Clear();
    StandardControl();
    Doors(DoorFile(BoardDoors()));
    std::filesystem::create_directories(dir_ / "bin");
    std::filesystem::copy_file(Binary(), dir_ / "bin/qvldoor");
    chmod((dir_ / "bin").c_str(), 0755);
    chmod((dir_ / "bin/qvldoor").c_str(), 0755);
    WriteFile(dir_ / "DOOR.SYS", DoorSys("24", "3600"));
    // The directory and the other files nobody's; the read-only ones root's.
    for (const char* name : {"DOOR.SYS", "QVL.CTL", "QVL.DAT", "OUT"}) {
      bool readOnly = std::find(c.readOnly.begin(), c.readOnly.end(), name) != c.readOnly.end();
      chmod((dir_ / name).c_str(), std::string(name) == "OUT" ? 0755 : readOnly ? 0444 : 0644);
      if (!readOnly) {
        EXPECT_EQ(chown((dir_ / name).c_str(), nobody->pw_uid, nobody->pw_gid), 0);
      }
    }
    chmod(dir_.path().c_str(), 0755);
    EXPECT_EQ(chown(dir_.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    RunOptions options;
    options.pipeInput = true;
    options.input = "x";
    options.args = {"--stdio", "DOOR.SYS"};
    options.uid = static_cast<int>(nobody->pw_uid);
    options.gid = static_cast<int>(nobody->pw_gid);
    RunResult result = RunProgram(dir_ / "bin/qvldoor", dir_.path(), options);
    EXPECT_EQ(chown(dir_.path().c_str(), 0, 0), 0);
    chmod(dir_.path().c_str(), 0700);
    EXPECT_EQ(result.exitCode, 3);
    const group* g = getgrgid(nobody->pw_gid);
    std::string groupName = g != nullptr ? g->gr_name : std::to_string(nobody->pw_gid);
    const std::string line = c.named + " in " + here + " can be read but not written by the door's user, " +
                             nobody->pw_name + ", who opens " + c.them + " to write as quovalen does: give the " +
                             "drive's files its group with its write bit (`chgrp " + groupName + " " + c.paths +
                             "` and `chmod g+w " + c.paths + "`), with " + nobody->pw_name + " in group " + groupName;
    EXPECT_EQ(result.err, "qvldoor: " + line + "\n");
    std::vector<std::string> log = SplitLines(ReadFile(dir_ / "QVLDOOR.LOG"));
    ASSERT_EQ(log.size(), 3u) << ReadFile(dir_ / "QVLDOOR.LOG");
    EXPECT_TRUE(EndsWith(log[1], " node 5  " + line)) << log[1];
    EXPECT_EQ(result.out,
              "\r\nThe pledge drive cannot be read just now; the sysop is told.\r\n"
              "Press a key to go back to the board.\r\n");
  }
}

TEST_F(DoorCallTest, ADriveTheDoorsUserCannotWriteIsNamedWithThatUser) {
  // Root writes anywhere: the door is run as nobody, from a copy of it that
  // nobody can reach.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the door as another user";
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "there is no user nobody to run as";
  // The drive's files are the door's user's own, as the door takes them; the
  // directory is root's (not writable) or theirs with a read-only ledger.
  struct Case {
    std::string name;
    bool ownDirectory;
    std::string cause;
    std::string denied;
  } cases[] = {
      // clang-format off
      {"the drive directory", false, "cannot take the drive's lock " + dir_.path() + "/QVL.LCK: ",
       "Permission denied: " + dir_.path() + " belongs to root (group root, mode 0755), and this user, " +
           nobody->pw_name + ", may not write it: run this as root; this user may not write QVL.LCK (to be made), "
           "QVLEDGER.CSV (to be made): an edit needs them all; to share "
           "a drive with a board that runs as its own user, give it a group of theirs (not root's): `chgrp -R GROUP " +
           dir_.path() + "`, `chmod 2775 " + dir_.path() + "`, `chmod g+w " + dir_.path() +
           "/*`, and the board's user in GROUP (`usermod -aG GROUP USER`)"},
      {"the ledger", true, "",
       "Permission denied: " + dir_.path() + "/QVLEDGER.CSV is this user's, " + nobody->pw_name +
           "'s, without its write bit (mode 0444): `chmod u+w " + dir_.path() + "/QVLEDGER.CSV`"},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clear();
    StandardControl();
    Doors(DoorFile(BoardDoors()));
    std::filesystem::create_directories(dir_ / "bin");
    std::filesystem::copy_file(Binary(), dir_ / "bin/qvldoor");
    chmod((dir_ / "bin").c_str(), 0755);
    chmod((dir_ / "bin/qvldoor").c_str(), 0755);
    WriteFile(dir_ / "DOOR.SYS", DoorSys("24", "3600"));
    if (c.ownDirectory) {
      WriteFile(dir_ / "QVLEDGER.CSV", kLedgerHeader);
      WriteFile(dir_ / "QVL.LCK", "");
    }
    for (const char* name : {"DOOR.SYS", "QVL.CTL", "QVL.DAT", "QVLEDGER.CSV", "QVL.LCK", "OUT"})
      if (std::filesystem::exists(dir_ / name)) {
        chmod((dir_ / name).c_str(), std::string(name) == "OUT"            ? 0755
                                     : std::string(name) == "QVLEDGER.CSV" ? 0444
                                                                           : 0644);
        EXPECT_EQ(chown((dir_ / name).c_str(), nobody->pw_uid, nobody->pw_gid), 0);
      }
    chmod(dir_.path().c_str(), 0755);
    if (c.ownDirectory) {
      EXPECT_EQ(chown(dir_.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    RunOptions options;
    options.pipeInput = true;
    options.input = kKeysPledge5AndQuit;
    options.args = {"--stdio", "DOOR.SYS"};
    options.uid = static_cast<int>(nobody->pw_uid);
    options.gid = static_cast<int>(nobody->pw_gid);
    RunResult result = RunProgram(dir_ / "bin/qvldoor", dir_.path(), options);
    EXPECT_EQ(chown(dir_.path().c_str(), 0, 0), 0);
    chmod(dir_.path().c_str(), 0700);
    // A directory the door's user cannot write holds no log of theirs.
    const std::string noLog = "qvldoor: the log cannot be written (the call goes on): ";
    if (!c.ownDirectory) {
      EXPECT_EQ(result.err.substr(0, noLog.size()), noLog) << result.err;
      result.err.erase(0, result.err.find('\n') + 1);
    }
    EXPECT_EQ(result.exitCode, 3);
    std::string start = "qvldoor: a pledge was not recorded: " + c.cause;
    EXPECT_EQ(result.err.substr(0, start.size()), start) << result.err;
    // What the door's user may not write, and the fix, then what the door needs.
    EXPECT_NE(result.err.find(c.denied), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("; the door's user (" + std::string(nobody->pw_name) +
                              ") must be able to write the drive directory " + dir_.path()),
              std::string::npos)
        << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_NE(result.out.find("The pledge drive cannot be changed just now; the sysop is told. Nothing was "
                              "recorded.\r\n"),
              std::string::npos);
    EXPECT_TRUE(EndsWith(result.out, kMenuText + "Q\r\n" + kGoodbyeLine));
    EXPECT_EQ(Pledged(2), 15);
  }
}

}  // namespace
