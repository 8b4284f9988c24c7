// The door on Windows, end to end: a DOOR.SYS call on standard streams that
// are pipes (with --stdio and as the local form takes them redirected), and a
// DOOR32.SYS call whose socket handle the test, playing the board, leaves to
// the door by inheritance; every byte the caller sees compared with the
// screens as designed.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <thread>

#include "platform/tool_files.h"
#include "support/bulletin_text.h"
#include "support/door_call.h"
#include "support/door_screens.h"
#include "support/drive.h"
#include "support/run_binary.h"

namespace {

std::string Binary() { return QVLDOOR_BINARY; }

// Wine's ntdll says what it is.
bool UnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// What the test below proves.
const char kWineSockets[] =
    "wine hands a child an inherited socket's handle, but its Winsock does not take the handle for a socket";

class DoorWindowsTest : public DriveTest {
 protected:
  void SetUp() override {
    DriveTest::SetUp();
    StandardControl();
    Doors(DoorFile(BoardDoors()));
  }
  uint16_t Pledged(int slot) const {
    std::string doors = ReadFile(dir_ / "QVL.DAT");
    size_t at = static_cast<size_t>(slot - 1) * 438 + 53;
    return static_cast<uint16_t>(static_cast<unsigned char>(doors[at]) | static_cast<unsigned char>(doors[at + 1])
                                                                             << 8);
  }
  std::string Ledger() const { return FileExists(dir_ / "QVLEDGER.CSV") ? ReadFile(dir_ / "QVLEDGER.CSV") : ""; }
  // qvldoor with `args` and the drop file, `keys` on a pipe for its input.
  RunResult RunOnPipes(std::vector<std::string> args, const std::string& keys, bool hold = false) {
    RunOptions options;
    options.args = std::move(args);
    options.pipeInput = true;
    options.input = keys;
    options.holdInput = hold;
    return RunProgram(Binary(), dir_.path(), options);
  }
};

TEST_F(DoorWindowsTest, ADoorSysCallerOnPipesPledgesAndSeesEveryByte) {
  WriteFile(dir_ / "door.sys", DoorSys("24", "3600", "=Bo+"));  // found whatever its case
  const std::string kingdom = Row("Kingdom of Ash", " Need Pledges", "    $40    $20     $0");
  const std::string expected =
      Join(AsciiScreen(BoardBulletin(kKingdomBefore, "   $110"))) + kMenuText + "P\r\n" + kBoardSlotList +
      kSlotQuestion + "2\r\n" + kAmountQuestion + "5\r\n" + "Pledge $5 to slot 2, Kingdom of Ash? (Y/N): Y\r\n" +
      "\r\nThank you, =Bo+! Your pledge of $5 is recorded.\r\n\r\n" + kingdom + "\r\n" + "  Totals" + Blanks(47) +
      "   $120   $115    $60  \r\n" + kMenuText + "Q\r\n" + kGoodbyeLine;
  // The board redirecting the door's standard streams, and DOOR.SYS's COM0:
  // (the local form) with its console redirected: the same call.
  for (bool stdio : {true, false}) {
    SCOPED_TRACE(stdio ? "--stdio" : "local");
    Clear();
    StandardControl();
    Doors(DoorFile(BoardDoors()));
    WriteFile(dir_ / "door.sys", DoorSys("24", "3600", "=Bo+"));
    std::vector<std::string> args = {"DOOR.SYS"};
    if (stdio) args.insert(args.begin(), "--stdio");
    // A lone LF is one Enter.
    RunResult result = RunOnPipes(args, "p2\n5\nyq");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(LedgerLines(Ledger()),
              std::vector<std::string>{"door,pledge,5,9,'=Bo+,Bo Real,2,Kingdom of Ash,5,20,applied"});
    EXPECT_EQ(Pledged(2), 20);
    std::string colour = Colour(), plain = Plain();
    ASSERT_EQ(Run().exitCode, 0);
    EXPECT_EQ(Colour(), colour);
    EXPECT_EQ(Plain(), plain);
  }
}

TEST_F(DoorWindowsTest, ALongBulletinStopsAtTheMorePromptForEachPage) {
  WriteFile(dir_ / "DOOR.SYS", DoorSys("6", "3600"));
  RunResult result = RunOnPipes({"--stdio", "DOOR.SYS"}, "\r\rq");
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // Ten lines of bulletin and five of the menu, counted together.
  std::vector<std::string> lines = WithMenu(AsciiScreen(BoardBulletin(kKingdomBefore, "   $110")));
  const std::string more = "-- More: Enter goes on, Q skips the rest --";
  std::string wiped = more + "\r" + Blanks(more.size()) + "\r";
  std::string pages = Join({lines.begin(), lines.begin() + 5}) + wiped + Join({lines.begin() + 5, lines.begin() + 10}) +
                      wiped + Join({lines.begin() + 10, lines.end()});
  EXPECT_EQ(result.out, pages + kMenuPrompt + "Q\r\n" + kGoodbyeLine);
}

// The pipe stays open and gives nothing more: the door's wait on it has its limit.
TEST_F(DoorWindowsTest, AnIdleCallerAndOneWhoseTimeIsUpAreToldGoodbye) {
  struct Case {
    std::string seconds;
    std::vector<std::string> args;
    std::string keys;
    std::string end;
  } cases[] = {
      {"3600", {"--idle", "1"}, "p2", kSlotQuestion + "2\r\nNo key for too long: the door closes. Goodbye!\r\n"},
      {"1", {}, "", MenuText(1) + "\r\nYour time on the board is up. Goodbye!\r\n"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.end);
    WriteFile(dir_ / "DOOR.SYS", DoorSys("24", c.seconds));
    c.args.insert(c.args.end(), {"--stdio", "DOOR.SYS"});
    RunResult result = RunOnPipes(c.args, c.keys, true);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(EndsWith(result.out, c.end)) << result.out;
    EXPECT_EQ(Ledger(), "");
  }
}

TEST_F(DoorWindowsTest, AnAsciiCallerOnAnInheritedSocketPledgesAndSeesTheNewRowAndTotals) {
  if (UnderWine()) GTEST_SKIP() << kWineSockets;
  DoorCall call = StartCall(Binary(), dir_.path(), Door32{}, {});
  // Enter as a telnet client sends it (CR NUL) and as a terminal does (CR LF).
  const char keys[] =
      "p2\r\0"
      "25\r\nyq";
  SendKeys(call, std::string(keys, sizeof keys - 1));
  std::string got;
  ASSERT_TRUE(ReadUntil(call, got, ""));
  EXPECT_EQ(WaitForDoor(call), 0);
  HangUp(call);
  std::string expected = kGreeting + Join(AsciiScreen(BoardBulletin(kKingdomBefore, "   $110"))) + kMenuText + "P\r\n" +
                         kBoardSlotList + kSlotQuestion + "2\r\n" + kAmountQuestion + "25\r\n" +
                         "Pledge $25 to slot 2, Kingdom of Ash? (Y/N): Y\r\n" +
                         "\r\nThank you, Janey! Your pledge of $25 is recorded.\r\n\r\n" + kKingdomAfter + "\r\n" +
                         "  Totals" + Blanks(47) + "   $120   $135    $60  \r\n" + kMenuText + "Q\r\n" + kGoodbyeLine;
  EXPECT_EQ(got, expected);
  EXPECT_EQ(Pledged(2), 40);
  EXPECT_EQ(LedgerLines(Ledger()),
            std::vector<std::string>{"door,pledge,3,42,Janey,Jane Caller,2,Kingdom of Ash,25,40,applied"});
  EXPECT_EQ(Plain(), Join(BoardBulletin(kKingdomAfter, "   $135")));
}

TEST_F(DoorWindowsTest, AnAnsiCallerOnASocketSeesTheColourBulletin) {
  if (UnderWine()) GTEST_SKIP() << kWineSockets;
  Doors(DoorFile(WorkedExampleDoors()));
  Door32 caller;
  caller.emulation = 1;
  DoorCall call = StartCall(Binary(), dir_.path(), caller, {});
  SendKeys(call, "Q");
  std::string got;
  ASSERT_TRUE(ReadUntil(call, got, ""));
  EXPECT_EQ(WaitForDoor(call), 0);
  HangUp(call);
  EXPECT_EQ(got, kGreeting + Join(WorkedExampleColour()) + "\x1b[0m" + kMenuText + "Q\r\n" + kGoodbyeLine);
}

TEST_F(DoorWindowsTest, ALineResetAtTheConfirmationRecordsNothing) {
  if (UnderWine()) GTEST_SKIP() << kWineSockets;
  DoorCall call = StartCall(Binary(), dir_.path(), Door32{}, {});
  SendKeys(call, "p2\r25\r");
  std::string got;
  ASSERT_TRUE(ReadUntil(call, got, "(Y/N): "));
  HangUp(call, true);
  EXPECT_EQ(WaitForDoor(call), 0);
  EXPECT_EQ(Ledger(), "");
  EXPECT_EQ(Pledged(2), 15);
}

// Under wine the door refuses the board's socket as it refuses any handle
// that is not one: the caller is hung up on with nothing shown and nothing
// recorded. (On Windows the calls above run instead.)
TEST_F(DoorWindowsTest, UnderWineAnInheritedSocketIsRefusedAsNoSocket) {
  if (!UnderWine()) GTEST_SKIP() << "Windows passes the socket: the calls above run";
  WSADATA data;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP), client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  SetHandleInformation(reinterpret_cast<HANDLE>(listener), HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(reinterpret_cast<HANDLE>(client), HANDLE_FLAG_INHERIT, 0);
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  SOCKET line = accept(listener, nullptr, nullptr);
  ASSERT_NE(line, INVALID_SOCKET);
  closesocket(listener);
  // A socket here: the same handle is one to this process's Winsock.
  int type = 0;
  length = sizeof type;
  ASSERT_EQ(getsockopt(line, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &length), 0);
  EXPECT_EQ(type, SOCK_STREAM);
  ASSERT_TRUE(SetHandleInformation(reinterpret_cast<HANDLE>(line), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT));
  long handle = static_cast<long>(line);
  WriteFile(dir_ / "DOOR32.SYS", Door32Text(Door32{.handle = handle}));
  RunOptions options;
  options.args = {"DOOR32.SYS"};
  RunResult result = RunProgram(Binary(), dir_.path(), options);  // every inheritable handle inherited
  closesocket(line);
  // Open in the door ("not open in this process" otherwise), yet no socket to it.
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.err, "qvldoor: the drop file's handle " + std::to_string(handle) + " is not a socket\n");
  EXPECT_EQ(result.out, "");
  char byte = 0;
  EXPECT_EQ(recv(client, &byte, 1, 0), 0);  // hung up on, nothing sent
  closesocket(client);
  EXPECT_EQ(Ledger(), "");
  EXPECT_EQ(Pledged(2), 15);
}

TEST_F(DoorWindowsTest, AHandleThatIsNotAnInheritedSocketIsRefused) {
  // A file handle the door inherits: open in the door, but no socket.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE file =
      CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  long fileHandle = static_cast<long>(reinterpret_cast<intptr_t>(file));
  struct Case {
    long handle;
    std::string message;
  } cases[] = {
      {fileHandle, "qvldoor: the drop file's handle " + std::to_string(fileHandle) + " is not a socket\n"},
      {0, "qvldoor: the drop file's socket 0 is not open in this process (it must be inherited from the board)\n"},
  };
  for (const Case& c : cases) {
    WriteFile(dir_ / "DOOR32.SYS", Door32Text(Door32{.comm = 2, .handle = c.handle}));
    RunOptions options;
    options.args = {"DOOR32.SYS"};
    RunResult result = RunProgram(Binary(), dir_.path(), options);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, c.message);
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(FileExists(dir_ / "QVL.LCK"));
  }
  CloseHandle(file);
}

TEST_F(DoorWindowsTest, UnderStdioASocketAsTheStandardHandlesIsTheCall) {
  if (UnderWine()) GTEST_SKIP() << kWineSockets;
  DoorCall call = StartCallOnStandardHandles(Binary(), dir_.path(), Door32{.comm = 0, .handle = 0}, {"--stdio"});
  SendKeys(call, kKeysPledge25AndQuit);
  std::string got;
  ASSERT_TRUE(ReadUntil(call, got, kGoodbyeLine));
  EXPECT_EQ(WaitForDoor(call), 0);
  HangUp(call);
  EXPECT_TRUE(EndsWith(got, kMenuText + kPledgeOf25 + kMenuText + "Q\r\n" + kGoodbyeLine)) << got;
  EXPECT_EQ(Pledged(2), 40);
}

TEST_F(DoorWindowsTest, UnderStdioASocketAsStandardInputAloneIsRefused) {
  if (UnderWine()) GTEST_SKIP() << kWineSockets;
  DoorCall call = StartCallOnStandardHandles(Binary(), dir_.path(), Door32{.comm = 0, .handle = 0}, {"--stdio"}, true);
  EXPECT_EQ(WaitForDoor(call), 2);
  HangUp(call);
  EXPECT_EQ(Ledger(), "");
}

}  // namespace

namespace {

TEST_F(DoorWindowsTest, ADropFileNamedLikeADeviceIsRefusedAtOnce) {
  // com1.sys is the serial port in every folder on Windows: never opened.
  for (const char* name : {"com1.sys", "NUL", "con.txt", "LPT2.SYS"}) {
    SCOPED_TRACE(name);
    auto start = std::chrono::steady_clock::now();
    RunResult result = RunOnPipes({"--stdio", name}, "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, "qvldoor: cannot read the drop file: " + std::string(name) +
                              " names a device, not a file: a drop file is a file the board writes before it starts "
                              "the door\n");
  }
}

// A board that listens for its door (WWIV's %Z, ENiGMA's {srvPort}): the
// door's own Winsock connection, which works under wine too, carries the
// call in plain bytes, the board relaying it to the caller.
TEST_F(DoorWindowsTest, ABoardThatListensGetsTheDoorsCallWithEveryByte) {
  WSADATA data;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  SetHandleInformation(reinterpret_cast<HANDLE>(listener), HANDLE_FLAG_INHERIT, 0);
  std::string port = std::to_string(ntohs(address.sin_port));
  WriteFile(dir_ / "DOOR32.SYS", Door32Text(Door32{.comm = 2, .handle = -1}));
  RunResult result;
  std::thread door([&] {
    RunOptions options;
    options.args = {"--connect", port, "DOOR32.SYS"};
    result = RunProgram(Binary(), dir_.path(), options);
  });
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(listener, &readable);
  timeval limit = {20, 0};
  SOCKET line =
      select(0, &readable, nullptr, nullptr, &limit) == 1 ? accept(listener, nullptr, nullptr) : INVALID_SOCKET;
  closesocket(listener);
  EXPECT_NE(line, INVALID_SOCKET) << "the door did not connect";
  std::string got;
  if (line != INVALID_SOCKET) {
    DoorCall call;
    call.client = static_cast<int>(line);
    const char keys[] =
        "p2\r\0"
        "25\r\nyq";
    ASSERT_TRUE(ReadUntil(call, got, kMenuText));
    SendKeys(call, std::string(keys, sizeof keys - 1));
    EXPECT_TRUE(ReadUntil(call, got, ""));  // the door closes its connection
    closesocket(line);
  }
  door.join();
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(got, Join(AsciiScreen(BoardBulletin(kKingdomBefore, "   $110"))) + kMenuText + "P\r\n" + kBoardSlotList +
                     kSlotQuestion + "2\r\n" + kAmountQuestion + "25\r\n" +
                     "Pledge $25 to slot 2, Kingdom of Ash? (Y/N): Y\r\n" +
                     "\r\nThank you, Janey! Your pledge of $25 is recorded.\r\n\r\n" + kKingdomAfter + "\r\n" +
                     "  Totals" + Blanks(47) + "   $120   $135    $60  \r\n" + kMenuText + "Q\r\n" + kGoodbyeLine);
  EXPECT_EQ(Pledged(2), 40);

  // Nobody listens there now: refused at once, exit code 2.
  RunOptions options;
  options.args = {"--connect", port, "DOOR32.SYS"};
  RunResult refused = RunProgram(Binary(), dir_.path(), options);
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_EQ(refused.err.rfind("qvldoor: cannot connect to the board at 127.0.0.1:" + port +
                                  ": connection refused (Winsock "
                                  "error 10061); --connect takes the port",
                              0),
            0u)
      << refused.err;
}

}  // namespace

namespace {

// The classic drop files on Windows, named in lower case and asked for in
// upper (DOS boards name them either way), each on pipes with --stdio, as a
// board that redirects a door's standard streams runs it.
TEST_F(DoorWindowsTest, EachClassicDropFileOnPipesMakesAPledge) {
  auto lines = [](std::vector<std::string> fields) {
    std::string text;
    for (const std::string& field : fields) text += field + "\r\n";
    return text;
  };
  struct Case {
    std::string stored, asked, dropFile, alias, ledgerLine;
  } cases[] = {
      // clang-format off
      {"chain.txt", "CHAIN.TXT",
       lines({"7", "WIN", "Win Dows", "", "30", "M", "0.00", "01/01/27", "80", "24", "50", "0", "0", "0", "1",
              "3600.00", "C:\\WWIV\\GFILES\\", "C:\\WWIV\\DATA\\", "270101.LOG", "KB", "1", "Board", "Sysop",
              "36000", "60", "0", "0", "0", "0", "8N1", "38400"}),
       "WIN", "door,pledge,0,7,WIN,Win Dows,2,Kingdom of Ash,5,20,applied"},
      {"dorinfo3.def", "DORINFO3.DEF",
       lines({"Board", "Sy", "Sop", "COM1", "38400 BAUD,N,8,1", "0", "Win", "Dows", "Town", "0", "30", "60", "-1"}),
       "Win Dows", "door,pledge,3,0,Win Dows,Win Dows,2,Kingdom of Ash,5,20,applied"},
      {"sfdoors.dat", "SFDOORS.DAT",
       lines({"8", "Win Dows", "pw", "Win", "38400", "1", "60", "36000", "C:\\SF\\", "FALSE", "10", "0", "0", "60",
              "35000", "0", "FALSE", "FALSE", "FALSE", "38400", "FALSE", "1", "1", "6", "0", "0", "0", "0", "0", "0",
              "555-0100", "Town"}),
       "Win Dows", "door,pledge,6,8,Win Dows,Win Dows,2,Kingdom of Ash,5,20,applied"},
      {"callinfo.bbs", "CALLINFO.BBS",
       lines({"Win Dows", "3", "Town", "30", "60", "MONO", "pw", "5", "600", "10:00", "10:00 01/01/27", "ABC", "0",
              "100", "0", "1000", "555-0100", "01/01/27 10:00", "EXPERT", "All", "12/01/26", "40", "24", "100", "1",
              "2", "8", "REMOTE", "COM1", "01/01/70", "38400", "FALSE", "Normal Connection", "01/01/27 10:00", "2",
              "0"}),
       "Win Dows", "door,pledge,2,5,Win Dows,Win Dows,2,Kingdom of Ash,5,20,applied"},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    Clear();
    StandardControl();
    Doors(DoorFile(BoardDoors()));
    WriteFile(dir_ / c.stored, c.dropFile);
    RunResult result = RunOnPipes({"--stdio", c.asked}, "p2\n5\nyq");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("Pledge $5 to slot 2, Kingdom of Ash? (Y/N): Y\r\n\r\nThank you, " + c.alias +
                              "! Your pledge of $5 is recorded."),
              std::string::npos)
        << result.out;
    EXPECT_EQ(LedgerLines(Ledger()), std::vector<std::string>{c.ledgerLine});
    EXPECT_EQ(Pledged(2), 20);
  }
}

}  // namespace
