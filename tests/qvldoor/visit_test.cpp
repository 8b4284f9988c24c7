// The door's visit in-process: the session on a scripted caller's line
// instead of a connection, on a real drive in a scratch directory (the
// current one while a test runs). Every byte the caller is sent is compared
// with the screens as designed, and the drive's files after the call; the
// line's own clock lets the idle limit, the caller's time and the error
// screen's wait pass without waiting. The same calls over real connections
// are door_call_test.cpp's, door_terminal_test.cpp's and telnet_caller_test.cpp's.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <regex>
#include <sstream>

#include "platform/tool_files.h"
#include "qvldoor/door.h"
#include "qvldoor/drop_file.h"
#include "qvldoor/session.h"
#include "qvldoor/sysop_log.h"
#include "support/bulletin_text.h"
#include "support/door_call.h"
#include "support/door_screens.h"
#include "support/scripted_line.h"

namespace {

using std::chrono::milliseconds;

const std::string kIdleGoodbye = "\r\nNo key for too long: the door closes. Goodbye!\r\n";
const std::string kTimeUpGoodbye = "\r\nYour time on the board is up. Goodbye!\r\n";
// The menu again, Q and the goodbye (the kit's texts are another file's
// statics: built when called).
std::string Quit() { return kMenuText + "Q\r\n" + kGoodbyeLine; }

// BoardDoors()'s plain bulletin as a 7-bit caller sees it, before a pledge.
std::string BulletinBefore() { return Join(AsciiScreen(BoardBulletin(kKingdomBefore, "   $110"))); }

// A call as the door's main makes it: the drop file read, the session
// started on the line (telnet spoken on a socket), the visit run.
struct Call {
  std::string dropFile = Door32Text(Door32{});
  DoorOptions options;
  bool telnet = true;
  std::optional<Charset> charset;   // otherwise code page 437 for ANSI callers, ASCII for the others
  bool sysopsStandardError = true;  // false: standard error is the caller's screen
};

class VisitTest : public DoorCallTest {
 protected:
  void SetUp() override {
    DoorCallTest::SetUp();
    if (cerr_ != nullptr) return;  // Clear() sets the drive up again
    before_ = std::filesystem::current_path();
    std::filesystem::current_path(PathOf(dir_.path()));
    cerr_ = std::cerr.rdbuf(sysop_.rdbuf());
  }
  void TearDown() override {
    if (cerr_ == nullptr) return;
    std::cerr.rdbuf(cerr_);
    std::filesystem::current_path(before_);
  }

  // The visit's exit code; what the caller was sent is in `line.written`,
  // what the sysop was told in Sysop().
  int Visit(ScriptedLine& line, const Call& call = {}) {
    sysop_.str("");
    DropInfo caller;
    Status parsed = ParseDropFile(call.dropFile, caller);
    EXPECT_TRUE(parsed.ok()) << parsed.message;
    EXPECT_GT(caller.node, 0) << "the drop file was not read";
    DriveFiles files;
    Status located = LocateDrive(".", files);
    EXPECT_TRUE(located.ok()) << located.message;
    // The log as the door's main keeps it, standard error the sysop's.
    SysopLog log = StartSysopLog("", ".");
    log.standardError = call.sysopsStandardError;
    LogCallBegins(log, caller);
    Session session;
    StartSession(session, line, call.telnet, call.charset.value_or(caller.ansi ? Charset::Cp437 : Charset::Ascii),
                 call.options.idleSeconds, caller.secondsLeft);
    int code = RunVisit(session, caller, files, call.options, log);
    FinishSession(session);
    LogCallEnds(log, code, session.ended);
    return code;
  }
  ScriptedLine Caller(const std::string& keys, bool telnet = true) {
    ScriptedLine line(telnet);
    line.Keys(keys);
    return line;
  }
  std::string Sysop() const { return sysop_.str(); }
  // The log's lines, each checked to begin with a UTC time, without it.
  std::vector<std::string> Log() const {
    std::vector<std::string> lines;
    if (!FileExists(dir_ / "QVLDOOR.LOG")) return lines;
    std::string log = ReadFile(dir_ / "QVLDOOR.LOG");
    EXPECT_TRUE(EndsWith(log, "\r\n")) << log;
    for (const std::string& line : SplitLines(log)) {
      EXPECT_TRUE(std::regex_match(line.substr(0, 20),
                                   std::regex("20[0-9]{2}-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-6][0-9]Z")))
          << line;
      lines.push_back(line.substr(std::min<size_t>(20, line.size())));
    }
    return lines;
  }
  // The drive as a case starts it: the standard control file and `doors`.
  void Fresh(const std::vector<TestDoor>& doors = BoardDoors()) {
    Clear();
    StandardControl();
    Doors(DoorFile(doors));
  }

 private:
  std::filesystem::path before_;
  std::ostringstream sysop_;
  std::streambuf* cerr_ = nullptr;
};

Call OnStdio(const std::string& dropFile, DoorOptions options = {}) {
  Call call;
  call.dropFile = dropFile;
  call.options = options;
  call.telnet = false;
  return call;
}

Call Door32Call(Door32 fields, std::optional<Charset> charset = std::nullopt, DoorOptions options = {}) {
  Call call;
  call.dropFile = Door32Text(fields);
  call.charset = charset;
  call.options = options;
  return call;
}

TEST_F(VisitTest, EveryScreenOfAWholeCallIsTheDesignsBytes) {
  const std::vector<std::string> bulletin = AsciiScreen(BoardBulletin(kKingdomBefore, "   $110"));
  const std::string kFirstPage = Join({bulletin.begin(), bulletin.begin() + 5});
  std::string kMoreWiped = Blanks(kMorePrompt.size() + 2);
  kMoreWiped.front() = kMoreWiped.back() = '\r';
  DoorOptions idle1;
  idle1.idleSeconds = 1;
  struct Case {
    std::string name;
    std::vector<TestDoor> doors;
    Call call;
    std::string keys;
    bool silentAtEnd;
    int exit;
    std::string seen;
    std::vector<std::string> ledger;
    uint16_t pledged;
  } cases[] = {
      // clang-format off
      // Enter as a telnet client sends it (CR NUL) and as a terminal does (CR LF).
      {"a telnet caller pledges", BoardDoors(), Call{}, std::string("p2\r\0" "25\r\nyq", 11), false, 0,
       kGreeting + BulletinBefore() + kMenuText + kPledgeOf25 + Quit(), {kLedgerLineOf25}, 40},
      // A lone LF is one Enter too; the board speaks telnet, not the door.
      {"a DOOR.SYS caller on standard streams pledges", BoardDoors(), OnStdio(DoorSys("24", "3600", "=Bo+")),
       "p2\n5\nyq", false, 0, BulletinBefore() + kMenuText + PledgeOf5("=Bo+") + Quit(),
       {"door,pledge,5,9,'=Bo+,Bo Real,2,Kingdom of Ash,5,20,applied"}, 20},
      {"Ctrl-C and Ctrl-\\ are keys the door drops; Enter alone goes back", BoardDoors(),
       OnStdio(Door32Text(Door32{.comm = 0, .handle = 0})), "\x03\x1cp\x03" "2\x1c\x03\r\rq", false, 0,
       BulletinBefore() + kMenuText + "P\r\n" + kBoardSlotList + kSlotQuestion + "2\r\n" + kAmountQuestion + "\r\n" +
           Quit(),
       {}, 15},
      {"a wrong slot and a wrong amount are asked again", BoardDoors(), Call{}, "p9\r2\r0\r500\r25\ryq", false, 0,
       kGreeting + BulletinBefore() + kMenuText + "P\r\n" + kBoardSlotList + kSlotQuestion + "9\r\n" +
           "Slot 9 is not a door that needs pledges.\r\n" + kSlotQuestion + "2\r\n" + kAmountQuestion + "0\r\n" +
           "The amount must be from 1 to 100 dollars.\r\n" + kAmountQuestion + "500\r\n" +
           "The amount must be from 1 to 100 dollars.\r\n" + kAmountQuestion + "25\r\n" + kConfirm25Yes +
           "\r\nThank you, Janey! Your pledge of $25 is recorded.\r\n\r\n" + kKingdomAfter + "\r\n" + kTotalsAfter25 +
           "\r\n" + Quit(),
       {kLedgerLineOf25}, 40},
      {"no at the confirmation records nothing", BoardDoors(), Call{}, "p2\r25\rnq", false, 0,
       kGreeting + BulletinBefore() + kMenuText + "P\r\n" + kBoardSlotList + kSlotQuestion + "2\r\n" +
           kAmountQuestion + "25\r\n" + "Pledge $25 to slot 2, Kingdom of Ash? (Y/N): N\r\n" +
           "Nothing was recorded.\r\n" + Quit(),
       {}, 15},
      {"an ANSI caller sees the colour bulletin", WorkedExampleDoors(), Door32Call(Door32{.emulation = 1}), "Q",
       false, 0, kGreeting + kClearScreen + Join(WorkedExampleColour()) + "\x1b[0m" + Quit(), {}, 0},
      {"code page 437 asked for", WorkedExampleDoors(), Door32Call(Door32{.emulation = 1}, Charset::Cp437), "Q",
       false, 0, kGreeting + kClearScreen + Join(WorkedExampleColour()) + "\x1b[0m" + Quit(), {}, 0},
      {"UTF-8 for an ANSI caller", WorkedExampleDoors(), Door32Call(Door32{.emulation = 1}, Charset::Utf8), "Q",
       false, 0, kGreeting + kClearScreen + Join(WithRule(WorkedExampleColour(), "\xE2\x94\x80")) + "\x1b[0m" + Quit(),
       {}, 0},
      {"7-bit for an ANSI caller", WorkedExampleDoors(), Door32Call(Door32{.emulation = 1}, Charset::Ascii), "Q",
       false, 0, kGreeting + kClearScreen + Join(WithRule(WorkedExampleColour(), "-")) + "\x1b[0m" + Quit(), {}, 0},
      {"UTF-8 for a caller without ANSI", WorkedExampleDoors(), Door32Call(Door32{}, Charset::Utf8), "Q", false, 0,
       kGreeting + Join(WithRule(WorkedExamplePlain(), "\xE2\x94\x80")) + Quit(), {}, 0},
      {"no door needs pledges", WorkedExampleDoors(), Call{}, "pq", false, 0,
       kGreeting + Join(AsciiScreen(WorkedExamplePlain())) + kMenuText + "P\r\n\r\nNo door needs pledges just now.\r\n" +
           Quit(),
       {}, 0},
      {"my pledges, none yet", BoardDoors(), Call{}, "mq", false, 0,
       kGreeting + BulletinBefore() + kMenuText + "M\r\n\r\nYour pledges, Janey:\r\n  none on record yet.\r\n" + Quit(),
       {}, 15},
      // Ten lines of bulletin and five of the menu: a More prompt after
      // every five, the menu's own lines counted.
      {"a page of 6 lines, Enter at the More prompt", BoardDoors(), OnStdio(DoorSys("6", "3600")), "\r\rq", false, 0,
       Paged(WithMenu(AsciiScreen(BoardBulletin(kKingdomBefore, "   $110"))), 5) + kMenuPrompt + "Q\r\n" +
           kGoodbyeLine,
       {}, 15},
      {"a blank at the More prompt goes on too", BoardDoors(), OnStdio(DoorSys("6", "3600")), "  q", false, 0,
       Paged(WithMenu(AsciiScreen(BoardBulletin(kKingdomBefore, "   $110"))), 5) + kMenuPrompt + "Q\r\n" +
           kGoodbyeLine,
       {}, 15},
      {"Q at the More prompt skips the rest", BoardDoors(), OnStdio(DoorSys("6", "3600")), "qq", false, 0,
       kFirstPage + kMorePrompt + kMoreWiped + Quit(), {}, 15},
      {"no time left", BoardDoors(), OnStdio(DoorSys("24", "0")), kKeysPledge5AndQuit, false, 0, kTimeUpGoodbye, {}, 15},
      {"less than no time left", BoardDoors(), OnStdio(DoorSys("24", "-30")), kKeysPledge5AndQuit, false, 0, kTimeUpGoodbye,
       {}, 15},
      {"the time runs out at the menu", BoardDoors(), OnStdio(DoorSys("24", "1")), "", true, 0,
       BulletinBefore() + MenuText(1) + kTimeUpGoodbye, {}, 15},
      {"an idle caller at the slot field", BoardDoors(), Door32Call(Door32{}, std::nullopt, idle1), "p2", true, 0,
       kGreeting + BulletinBefore() + kMenuText + "P\r\n" + kBoardSlotList + kSlotQuestion + "2" + kIdleGoodbye, {},
       15},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh(c.doors);
    ScriptedLine line = Caller(c.keys, c.call.telnet);
    line.silentAtEnd = c.silentAtEnd;
    EXPECT_EQ(Visit(line, c.call), c.exit);
    EXPECT_EQ(line.written, c.seen);
    if (c.ledger.empty()) {
      EXPECT_EQ(Ledger(), "");
    } else {
      EXPECT_EQ(LedgerLines(Ledger()), c.ledger);
    }
    if (c.pledged != 0) {
      EXPECT_EQ(Pledged(2), c.pledged);
    }
    EXPECT_EQ(Sysop(), "");
  }
}

TEST_F(VisitTest, APledgeLeavesTheDriveAsQuovalenWouldWriteIt) {
  ScriptedLine line =
      Caller(std::string("p2\r\0"
                         "25\r\nyq",
                         11));
  EXPECT_EQ(Visit(line), 0);
  EXPECT_EQ(Pledged(2), 40);
  EXPECT_EQ(LedgerLines(Ledger()), std::vector<std::string>{kLedgerLineOf25});
  EXPECT_EQ(Plain(), Join(BoardBulletin(kKingdomAfter, "   $135")));
  std::string colour = Colour(), plain = Plain();
  ASSERT_EQ(Run().exitCode, 0);
  EXPECT_EQ(Colour(), colour);
  EXPECT_EQ(Plain(), plain);
  EXPECT_FALSE(FileExists(dir_ / "QVL.JNL"));
}

TEST_F(VisitTest, AHangUpAtEachPromptRecordsNothing) {
  const std::vector<std::pair<std::string, std::string>> prompts = {
      {"", kMenuText},
      {"p", kSlotQuestion},
      {"p2\r", kAmountQuestion},
      {"p2\r25\r", "Pledge $25 to slot 2, Kingdom of Ash? (Y/N): "},
      {"m", "  none on record yet.\r\n" + kMenuText},
  };
  for (bool socket : {true, false}) {
    for (const auto& [keys, prompt] : prompts) {
      SCOPED_TRACE(prompt + (socket ? " on a socket" : " on standard streams"));
      Fresh();
      ScriptedLine line = Caller(keys, socket);
      Call call;
      call.telnet = socket;
      EXPECT_EQ(Visit(line, call), 0);
      EXPECT_TRUE(EndsWith(line.written, prompt)) << line.written;
      EXPECT_EQ(Ledger(), "");
      EXPECT_EQ(Pledged(2), 15);
      EXPECT_EQ(Sysop(), "");
    }
  }
}

TEST_F(VisitTest, ACallerWhoTakesNothingMoreEndsTheCall) {
  // The line drops in the middle of the bulletin, or in the thanks, after the yes.
  const std::string whole = kGreeting + BulletinBefore() + kMenuText + kPledgeOf25 + Quit();
  const std::string yes = "(Y/N): Y\r\n";
  struct Case {
    size_t takes;
    bool recorded;
  } cases[] = {{200, false}, {whole.find(yes) + yes.size() + 10, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.takes);
    Fresh();
    ScriptedLine line = Caller(kKeysPledge25AndQuit);
    line.takesAtMost = c.takes;
    EXPECT_EQ(Visit(line), 0);
    EXPECT_LE(line.written.size(), c.takes);
    EXPECT_EQ(line.written, whole.substr(0, line.written.size()));
    if (c.recorded) {
      EXPECT_EQ(LedgerLines(Ledger()), std::vector<std::string>{kLedgerLineOf25});
    } else {
      EXPECT_EQ(Ledger(), "");
    }
    EXPECT_EQ(Sysop(), "");
  }
}

TEST_F(VisitTest, ControlCharactersInACallersNameAreBlanksOnTheScreenAndInTheLedger) {
  ScriptedLine line = Caller(kKeysPledge5AndQuit);
  EXPECT_EQ(Visit(line, Door32Call(Door32{.alias = "\x1b[31mEvil\x07", .realName = "Real\x1b[2JName"})), 0);
  EXPECT_NE(line.written.find("\r\nThank you,  [31mEvil! Your pledge of $5 is recorded.\r\n"), std::string::npos)
      << line.written;
  EXPECT_EQ(line.written.find_first_of("\x1b\x07"), std::string::npos);
  EXPECT_EQ(LedgerLines(Ledger()),
            std::vector<std::string>{"door,pledge,3,42,\" [31mEvil\",Real [2JName,2,Kingdom of Ash,5,20,applied"});
}

TEST_F(VisitTest, AHostileCallerIsBoundedAndRecordsOnlyWhatIsConfirmed) {
  // An option flood, escape sequences, 0xFF as data (IAC IAC), backspaces
  // past the field's start, then 10 MB without a line end at the slot prompt.
  std::string flood;
  for (int i = 0; i < 2000; ++i) flood += "\xFF\xFD\x18\xFF\xFA\x18\x01\xFF\xF0";
  ScriptedLine line;
  line.Keys(flood +
            "\x1b[A\x1b[1;5Cp\b\b\b\x7f\xFF\xFF"
            "2\x1b[B"
            "\x01");
  for (int i = 0; i < 10; ++i) line.Keys(std::string(1 << 20, '7'));
  line.Keys("\r\rq");
  EXPECT_EQ(Visit(line), 0);
  // The flood of DO TTYPE got one WONT TTYPE back. The field took one more
  // digit; Enter then found no door in slot 27, and Enter alone went back to
  // the menu.
  EXPECT_EQ(line.written, kGreeting + BulletinBefore() + kMenuText + "\xFF\xFC\x18" + "P\r\n" + kBoardSlotList +
                              kSlotQuestion + "27\r\n" + "Slot 27 is not a door that needs pledges.\r\n" +
                              kSlotQuestion + "\r\n" + Quit());
  EXPECT_EQ(Ledger(), "");
  EXPECT_EQ(Pledged(2), 15);
}

TEST_F(VisitTest, KeysTypedAfterTheLastKeyAreLeftForTheBoard) {
  ScriptedLine line = Caller("QQ");  // in one block, before the menu is even shown
  EXPECT_EQ(Visit(line), 0);
  EXPECT_EQ(line.written, kGreeting + BulletinBefore() + Quit());
  EXPECT_EQ(line.Left(), "Q");
}

TEST_F(VisitTest, ALineClientsEnterAfterAHotKeyIsPartOfTheKeyAndEachLineAnswersItsPrompt) {
  // A line at a time, as nc sends them; the last line's Enter and what
  // follows are the board's.
  const std::vector<std::pair<std::string, std::string>> lines = {{"p\r\n", kMenuText},
                                                                  {"2\r\n", kSlotQuestion},
                                                                  {"25\r\n", kAmountQuestion},
                                                                  {"y\r\n", "(Y/N): "},
                                                                  {"q\r\nX", kMenuText}};
  const std::string expected = kGreeting + BulletinBefore() + kMenuText + kPledgeOf25 + Quit();
  ScriptedLine line;
  for (const auto& [keys, prompt] : lines) line.Keys(keys);
  EXPECT_EQ(Visit(line), 0);
  EXPECT_EQ(line.written, expected);
  EXPECT_EQ(LedgerLines(Ledger()), std::vector<std::string>{kLedgerLineOf25});
  EXPECT_EQ(line.Left(), "\r\nX");
  // The door sent nothing more until each line came, and all before it had
  // been sent: each line answers the prompt it followed.
  size_t at = 0;
  for (size_t n = 0; n < lines.size(); ++n) {
    SCOPED_TRACE(lines[n].first);
    at = expected.find(lines[n].second, at) + lines[n].second.size();
    EXPECT_EQ(line.WrittenBefore(n), at);
  }
}

// A telnet client's own negotiation at connect, as on the telnet port: none
// of it is a key, not even the blank of WILL TSPEED (0x20), which would go
// on at the More prompt.
TEST_F(VisitTest, ATelnetClientsNegotiationAtConnectReachesNoPromptAndNoField) {
  Fresh(LongBoardDoors());
  // Refused, each once, as the door reads them at the More prompt: NAWS,
  // TTYPE (offered twice) and TSPEED.
  const std::string answers = kNegotiationAnswers + "\xFF\xFE\x20";
  std::string expected = kGreeting + Paged(AsciiScreen(LongBoardBulletin(kKingdomBefore, "   $110")), 23) + kMenuText +
                         kPledgeOf25 + Quit();
  expected.insert(expected.find(kMorePrompt) + kMorePrompt.size(), answers);
  const std::vector<std::pair<std::string, std::string>> steps = {
      {kClientNegotiation + "\xFF\xFB\x20\xFF\xFB\x18", kMorePrompt},
      {"\r", answers},  // still at the More prompt: the negotiation was no key
      {"p", kMenuText},
      {std::string("2\r\0", 3), kSlotQuestion},
      {std::string("25\r\0", 4), kAmountQuestion},
      {"y", "(Y/N): "},
      {"q", kMenuText}};
  ScriptedLine line;
  for (const auto& [keys, prompt] : steps) line.Keys(keys);
  EXPECT_EQ(Visit(line), 0);
  EXPECT_EQ(line.written, expected);
  size_t at = 0;
  for (size_t n = 0; n < steps.size(); ++n) {
    SCOPED_TRACE(n);
    at = expected.find(steps[n].second, at) + steps[n].second.size();
    EXPECT_EQ(line.WrittenBefore(n), at);
  }
  EXPECT_EQ(LedgerLines(Ledger()), std::vector<std::string>{kLedgerLineOf25});
  EXPECT_EQ(Plain(), Join(LongBoardBulletin(kKingdomAfter, "   $135")));
}

TEST_F(VisitTest, KeepalivesAreNoKeysAndTheIdleLimitStillEndsTheCall) {
  // Telnet NOP and NUL in turn, each 0.3 s, as clients and boards keep a line.
  ScriptedLine line;
  for (int i = 0; i < 10; ++i) line.Keys(i % 2 == 0 ? std::string("\xFF\xF1") : std::string(1, '\0')).Silence(300);
  DoorOptions options;
  options.idleSeconds = 1;
  EXPECT_EQ(Visit(line, Door32Call(Door32{}, std::nullopt, options)), 0);
  EXPECT_EQ(line.written, kGreeting + BulletinBefore() + kMenuText + kIdleGoodbye);
  EXPECT_EQ(line.Elapsed(), milliseconds(1000));
}

TEST_F(VisitTest, AnIdleCallerAndOneWhoseTimeIsUpAreToldSoWhenTheirTimeComes) {
  DoorOptions idle;
  idle.idleSeconds = 2;
  ScriptedLine idler = Caller("p");
  idler.Silence(1500).Keys("2");  // a key holds the line: the limit counts from the last one
  idler.silentAtEnd = true;
  EXPECT_EQ(Visit(idler, Door32Call(Door32{}, std::nullopt, idle)), 0);
  // Warned a second before each limit (half of 2 s), the field as it stood
  // written again under the warning.
  const std::string warning = "\r\nNo key for a while: the door closes in 1 second unless you press one.\r\n";
  const std::string field = "Slot of the door (Enter alone goes back): ";
  EXPECT_TRUE(EndsWith(idler.written, kSlotQuestion + warning + field + "2" + warning + field + "2" + kIdleGoodbye))
      << idler.written;
  EXPECT_EQ(idler.Elapsed(), milliseconds(3500));

  // Less than two minutes from the start: the menu says so, and no warning comes.
  ScriptedLine late;
  late.silentAtEnd = true;
  EXPECT_EQ(Visit(late, OnStdio(DoorSys("24", "90"))), 0);
  EXPECT_EQ(late.written, BulletinBefore() + MenuText(2) + kTimeUpGoodbye);
  EXPECT_EQ(late.Elapsed(), milliseconds(90000));
  EXPECT_EQ(Ledger(), "");
}

TEST_F(VisitTest, EscapeSequencesAndNulsTypedIntoFieldsAreDroppedWhole) {
  ScriptedLine line;
  line.Keys(kKeysSequencesInTheSlot);
  // An unfinished one is given up after a second: the keys after it count.
  line.Keys("\x1b[1;").Silence(2000);
  // A NUL inside the field is no key.
  line.Keys(std::string("2\0"
                        "5\r",
                        4))
      .Keys("yq");
  EXPECT_EQ(Visit(line), 0);
  EXPECT_EQ(line.written, kGreeting + BulletinBefore() + kMenuText + kPledgeOf25 + Quit());
  EXPECT_EQ(LedgerLines(Ledger()), std::vector<std::string>{kLedgerLineOf25});
  EXPECT_EQ(line.Elapsed(), milliseconds(2000));
}

TEST_F(VisitTest, AUtf8CallersCharactersPastAsciiAreDroppedWholeFromAField) {
  // U+011B is C4 9B: its second byte is no CSI for a UTF-8 caller. U+009B
  // (C2 9B) is.
  ScriptedLine line = Caller(
      "p2\xC4\x9B\xC2\x9B"
      "5C\r25\ryq");
  EXPECT_EQ(Visit(line, Door32Call(Door32{}, Charset::Utf8)), 0);
  EXPECT_EQ(line.written, kGreeting + Join(WithRule(BoardBulletin(kKingdomBefore, "   $110"), "\xE2\x94\x80")) +
                              kMenuText + kPledgeOf25 + Quit());
  EXPECT_EQ(LedgerLines(Ledger()), std::vector<std::string>{kLedgerLineOf25});
}

TEST_F(VisitTest, ADriveThatCannotBeReadIsShownUntilAKeyOrTenSeconds) {
  // The sysop's line names the file the loader stopped on: a directory in
  // QVL.DAT's place (error 5), QVL.CTL cut short (100).
  struct Case {
    bool key;
    const char* file;
    const char* error;
  } cases[] = {{false, "QVL.DAT", "5, access denied"}, {true, "QVL.CTL", "100, "}};
  for (const Case& c : cases) {
    const bool key = c.key;
    SCOPED_TRACE(key ? "a key pressed" : "no key");
    Fresh();
    if (std::string(c.file) == "QVL.DAT") {
      std::filesystem::remove(dir_ / "QVL.DAT");
      std::filesystem::create_directory(dir_ / "QVL.DAT");
    } else {
      WriteFile(dir_ / "QVL.CTL", ReadFile(dir_ / "QVL.CTL").substr(0, 300));
    }
    ScriptedLine line = Caller(key ? "x" : "");
    line.silentAtEnd = true;
    EXPECT_EQ(Visit(line), 3);
    // What happened and that the sysop is told: no number, no path.
    EXPECT_EQ(line.written, kGreeting +
                                "\r\nThe pledge drive cannot be read just now; the sysop is told.\r\n"
                                "Press a key to go back to the board.\r\n");
    EXPECT_EQ(line.Elapsed(), milliseconds(key ? 0 : 10000));
    EXPECT_EQ(Sysop().rfind("qvldoor: " + std::string(c.file) + " in " + DriveDirectoryName(dir_.path()) +
                                " cannot be read (DOS error " + c.error,
                            0),
              0u)
        << Sysop();
    EXPECT_TRUE(EndsWith(Sysop(), "); `qvltool check` in it tells why\n")) << Sysop();
  }
}

TEST_F(VisitTest, ALockedDriveIsWaitedForWithALineAndThenTriedLater) {
  FileLock held;
  Status taken = TakeLock(dir_ / "QVL.LCK", true, true, 0, held);
  ASSERT_TRUE(taken.ok()) << taken.message;
  ScriptedLine line = Caller(kKeysPledge25AndQuit);
  Call call;
  call.options.lockWaitSeconds = 1;
  EXPECT_EQ(Visit(line, call), 0);
  ReleaseLock(held);
  EXPECT_EQ(line.written, kGreeting + BulletinBefore() + kMenuText + "P\r\n" + kBoardSlotList + kSlotQuestion +
                              "2\r\n" + kAmountQuestion + "25\r\n" +
                              "Pledge $25 to slot 2, Kingdom of Ash? (Y/N): Y\r\n" +
                              "Another node is recording a pledge; waiting for it to finish...\r\n" +
                              "The pledge drive is busy; please try again later. Nothing was recorded.\r\n" + Quit());
  EXPECT_EQ(Ledger(), "");
  EXPECT_EQ(Pledged(2), 15);
}

TEST_F(VisitTest, PledgesPerCallAreCappedAndTheCallerSeesTheirOwn) {
  Fresh({{"The Board", 3, 50, 50, 50}, {"Kingdom of Ash", 0, 400, 15, 0}});
  ScriptedLine line = Caller("p2\r10\ryp2\r5\rypmq");
  Call call;
  call.options.pledgesPerCall = 2;
  EXPECT_EQ(Visit(line, call), 0);
  EXPECT_EQ(Pledged(2), 30);
  std::string tail =
      "Your choice (P, M or Q): P\r\nThat makes 2 pledges this call, the most one call takes. Thank you!\r\n" +
      kMenuText + MyPledges("Janey", KingdomPledges("    $15     $0    $15")) + Quit();
  EXPECT_TRUE(EndsWith(line.written, tail)) << line.written;
  EXPECT_EQ(LedgerLines(Ledger()).size(), 2u);
}

// The ledger is a CSV a sysop may edit in a spreadsheet: lines whose slot,
// amount or state no entry has are left out of "My pledges".
TEST_F(VisitTest, HandEditedLedgerLinesAreLeftOutOfTheCallersPledges) {
  WriteFile(dir_ / "QVLEDGER.CSV",
            kLedgerHeader +
                "2026-12-23T10:15:07Z,door,pledge,3,42,Janey,Jane Doe,999999,Far,5,20,applied\r\n"
                "2026-12-23T10:15:07Z,door,pledge,3,42,Janey,Jane Doe,0,None,5,20,applied\r\n"
                "2026-12-23T10:15:07Z,door,pledge,3,42,Janey,Jane Doe,2,Kingdom of Ash,70000,70000,applied\r\n"
                "2026-12-23T10:15:07Z,door,pledge,3,42,Janey,Jane Doe,2,Kingdom of Ash,7,7,applied\r\n");
  ScriptedLine line = Caller("mq");
  EXPECT_EQ(Visit(line), 0);
  EXPECT_EQ(line.written, kGreeting + BulletinBefore() + kMenuText +
                              MyPledges("Janey", KingdomPledges("     $7     $0     $7")) + Quit());
}

TEST_F(VisitTest, ABulletinThatCannotBeWrittenNeverEndsTheCall) {
  std::filesystem::remove(dir_ / "OUT");
  ScriptedLine line = Caller(kKeysPledge25AndQuit);
  EXPECT_EQ(Visit(line), 0);
  EXPECT_EQ(line.written, kGreeting + BulletinBefore() + kMenuText + kPledgeOf25 + Quit());
  EXPECT_EQ(Pledged(2), 40);
  EXPECT_EQ(LedgerLines(Ledger()), std::vector<std::string>{kLedgerLineOf25});
  EXPECT_TRUE(EndsWith(Sysop(), "`qvltool check` tells why, and quovalen's next run writes them\n")) << Sysop();
}

// Another node changes the door while the caller is at the confirmation:
// the pledge is checked again under the lock, and refused.
TEST_F(VisitTest, ADoorChangedBeforeTheYesIsRefusedWithWhatChanged) {
  struct Case {
    std::string name;
    std::vector<TestDoor> before, meanwhile;
    std::string amount, refusal, kingdomBefore;
  } cases[] = {
      // clang-format off
      {"pledged in full meanwhile", BoardDoors(),
       {{"The Board", 3, 50, 50, 50}, {"Kingdom of Ash", 0, 40, 40, 0}, {"Swamp Quest", 1, 30, 45, 10}}, "25",
       "Slot 2 no longer needs pledges. Nothing was recorded.\r\n", kKingdomBefore},
      {"nearly full meanwhile", {{"The Board", 3, 50, 50, 50}, {"Kingdom of Ash", 0, 65535, 0, 0}},
       {{"The Board", 3, 50, 50, 50}, {"Kingdom of Ash", 0, 65535, 65530, 0}}, "25",
       "Slot 2 cannot hold that much more. Nothing was recorded.\r\n", ""},
      // Never thanked under another name, nor counted for another door.
      {"renamed meanwhile", BoardDoors(),
       {{"The Board", 3, 50, 50, 50}, {"Lunatix", 0, 40, 15, 0}, {"Swamp Quest", 1, 30, 45, 10}}, "25",
       "Slot 2, Kingdom of Ash, changed while you chose; nothing was recorded. Please look again.\r\n", ""},
      {"its cost changed meanwhile", BoardDoors(),
       {{"The Board", 3, 50, 50, 50}, {"Kingdom of Ash", 0, 90, 15, 0}, {"Swamp Quest", 1, 30, 45, 10}}, "25",
       "Slot 2, Kingdom of Ash, changed while you chose; nothing was recorded. Please look again.\r\n", ""},
      {"a payment recorded meanwhile", BoardDoors(),
       {{"The Board", 3, 50, 50, 50}, {"Kingdom of Ash", 0, 40, 15, 5}, {"Swamp Quest", 1, 30, 45, 10}}, "25",
       "Slot 2, Kingdom of Ash, changed while you chose; nothing was recorded. Please look again.\r\n", ""},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh(c.before);
    std::string meanwhile = DoorFile(c.meanwhile);
    ScriptedLine line = Caller("p2\r" + c.amount + "\r");
    line.Then([&] { Doors(meanwhile); }).Keys("yq");
    EXPECT_EQ(Visit(line), 0);
    const std::string& answer = kConfirm25Yes;
    size_t at = line.written.find(answer);
    ASSERT_NE(at, std::string::npos) << line.written;
    EXPECT_EQ(line.written.substr(at + answer.size()), c.refusal + Quit());
    EXPECT_EQ(ReadFile(dir_ / "QVL.DAT"), meanwhile);
    EXPECT_EQ(Ledger(), "");
    EXPECT_EQ(Sysop(), "");
    EXPECT_EQ(Log().size(), 2u);  // the call's beginning and end: no pledge
  }
}

// Another node's pledge to the same door while the caller is at the yes is
// no change of the door: both pledges count.
TEST_F(VisitTest, AnotherNodesPledgeBeforeTheYesIsNoChangeOfTheDoor) {
  std::string meanwhile =
      DoorFile({{"The Board", 3, 50, 50, 50}, {"Kingdom of Ash", 0, 40, 20, 0}, {"Swamp Quest", 1, 30, 45, 10}});
  ScriptedLine line = Caller("p2\r10\r");
  line.Then([&] { Doors(meanwhile); }).Keys("yq");
  EXPECT_EQ(Visit(line), 0);
  EXPECT_NE(line.written.find("\r\nThank you, Janey! Your pledge of $10 is recorded.\r\n\r\n" +
                              Row("Kingdom of Ash", " Need Pledges", "    $40    $30     $0")),
            std::string::npos)
      << line.written;
  EXPECT_EQ(Pledged(2), 30);
}

// The end of the sysop's line for a pledge not recorded: what to do.
const char kCheckTellsMore[] = "; `qvltool check` there tells more\n";

TEST_F(VisitTest, APledgeTheDriveCannotTakeIsOneLineForTheSysopAndNothingRecorded) {
  TempDir outside;
  struct Case {
    std::string name;
    std::function<void()> setUp;
    std::string cause;  // in the sysop's line
  } cases[] = {
      {"the lock file a directory", [this] { std::filesystem::create_directories(PathOf(dir_ / "QVL.LCK")); },
       "cannot take the drive's lock "},
      {"the ledger a directory", [this] { std::filesystem::create_directories(PathOf(dir_ / "QVLEDGER.CSV")); },
       "QVLEDGER.CSV"},
      {"a journal that is no plain file",
       [&] {
         WriteFile(outside / "a", "the sysop's own a\n");
         WriteFile(outside / "b", "the sysop's own b\n");
         std::filesystem::create_directories(PathOf(dir_ / "QVL.JNL"));
       },
       "QVL.JNL is a directory, not a plain file"},
      {"QVL.DAT beyond 50 records",
       [this] {
         std::vector<TestDoor> doors = BoardDoors();
         doors.resize(50);
         doors.push_back({"The fifty-first", 0, 10, 0, 0});
         Doors(DoorFile(doors));
       },
       "QVL.DAT is 22338 bytes, more than the 50 records quovalen reads"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    c.setUp();
    std::string doors = ReadFile(dir_ / "QVL.DAT");
    ScriptedLine line = Caller(kKeysPledge5AndQuit);
    EXPECT_EQ(Visit(line), 3);
    size_t menu = line.written.find(kMenuText);
    ASSERT_NE(menu, std::string::npos) << line.written;
    EXPECT_EQ(line.written.substr(menu), kMenuText + kAskedFor5 + kCannotRecordLine + Quit());
    std::string sysop = Sysop();
    EXPECT_EQ(sysop.rfind("qvldoor: a pledge was not recorded: ", 0), 0u) << sysop;
    EXPECT_NE(sysop.find(c.cause), std::string::npos) << sysop;
    EXPECT_TRUE(EndsWith(sysop, kCheckTellsMore)) << sysop;
    EXPECT_EQ(std::count(sysop.begin(), sysop.end(), '\n'), 1) << sysop;
    EXPECT_EQ(ReadFile(dir_ / "QVL.DAT"), doors);
    if (!std::filesystem::is_directory(PathOf(dir_ / "QVLEDGER.CSV"))) {
      EXPECT_EQ(Ledger(), "");
    }
  }
  EXPECT_EQ(ReadFile(outside / "a"), "the sysop's own a\n");
  EXPECT_EQ(ReadFile(outside / "b"), "the sysop's own b\n");
}

// The log: each call's beginning and end, how it ended, and each pledge.
TEST_F(VisitTest, TheLogHoldsEachCallsBeginningItsPledgesAndHowItEnded) {
  DoorOptions idle10;
  idle10.idleSeconds = 10;
  const std::string begins = " node 3  call begins: Janey (user 42, Jane Caller), DOOR32.SYS, 60 minutes left";
  struct Case {
    std::string name;
    std::string keys;
    bool silentAtEnd;
    Call call;
    std::vector<std::string> log;
  } cases[] = {
      // clang-format off
      {"a pledge, then Q", "p2\r25\ryq", false, Call{},
       {begins, " node 3  Janey (user 42) pledged $25 to slot 2, Kingdom of Ash: $40 of $40 pledged now",
        " node 3  call ends: quit, exit code 0"}},
      {"a hang-up at the menu", "", false, Call{}, {begins, " node 3  call ends: hang-up, exit code 0"}},
      {"no key for the idle limit", "", true, Door32Call(Door32{}, std::nullopt, idle10),
       {begins, " node 3  call ends: idle, exit code 0"}},
      {"the time used up", "", true, Door32Call(Door32{.minutes = 1}),
       {" node 3  call begins: Janey (user 42, Jane Caller), DOOR32.SYS, 1 minute left",
        " node 3  call ends: time up, exit code 0"}},
      {"a DOOR.SYS caller's two pledges", "p2\r5\ryp2\r7\ryq", false, OnStdio(DoorSys("24", "3600", "=Bo+")),
       {" node 5  call begins: =Bo+ (user 9, Bo Real), DOOR.SYS (52 lines), 60 minutes left",
        " node 5  =Bo+ (user 9) pledged $5 to slot 2, Kingdom of Ash: $20 of $40 pledged now",
        " node 5  =Bo+ (user 9) pledged $7 to slot 2, Kingdom of Ash: $27 of $40 pledged now",
        " node 5  call ends: quit, exit code 0"}},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    ScriptedLine line = Caller(c.keys, c.call.telnet);
    line.silentAtEnd = c.silentAtEnd;
    EXPECT_EQ(Visit(line, c.call), 0);
    EXPECT_EQ(Log(), c.log);
    EXPECT_EQ(Sysop(), "");  // standard error has only failures
  }
}

// A failure is one line for the sysop, in the log and on standard error
// where that is the sysop's, never on the caller's screen: the caller reads
// what happened and that the sysop is told.
TEST_F(VisitTest, AFailedCallIsInTheLogAndTheCallersScreenNamesNoPathNorNumber) {
  for (bool sysopsStandardError : {true, false}) {
    SCOPED_TRACE(sysopsStandardError ? "standard error the sysop's" : "standard error the caller's screen");
    Fresh();
    std::filesystem::remove(dir_ / "QVL.CTL");
    ScriptedLine line = Caller("x");
    Call call;
    call.sysopsStandardError = sysopsStandardError;
    EXPECT_EQ(Visit(line, call), 3);
    EXPECT_EQ(line.written, kGreeting +
                                "\r\nThe pledge drive cannot be read just now; the sysop is told.\r\n"
                                "Press a key to go back to the board.\r\n");
    const std::string failure = DriveDirectoryName(dir_.path()) +
                                " has no QVL.CTL: the drive is not whole; `qvltool check` in it tells what to do";
    EXPECT_EQ(Log(), (std::vector<std::string>{" node 3  call begins: Janey (user 42, Jane Caller), DOOR32.SYS, "
                                               "60 minutes left",
                                               " node 3  " + failure, " node 3  call ends: error, exit code 3"}));
    EXPECT_EQ(Sysop(), sysopsStandardError ? "qvldoor: " + failure + "\n" : "");
  }
}

// A log that cannot be written (another user's name planted where it goes)
// stops neither the call nor the pledge; standard error says so once, and
// the file a link leads to is untouched.
TEST_F(VisitTest, ALogThatCannotBeWrittenStopsNeitherTheCallNorThePledge) {
  TempDir outside;
  struct Case {
    std::string name;
    std::function<bool()> plant;  // false: the host cannot make it
    std::string why;
  } cases[] = {
      {"a directory", [this] { return std::filesystem::create_directory(PathOf(dir_ / "QVLDOOR.LOG")); }, ""},
      {"a symbolic link to another file",
       [&] {
         WriteFile(outside / "theirs", "someone else's\n");
         std::error_code error;
         std::filesystem::create_symlink(PathOf(outside / "theirs"), PathOf(dir_ / "QVLDOOR.LOG"), error);
         return !error;
       },
       "is a symbolic link: the log is a file of its own"},
      {"a second name of another file",
       [&] {
         WriteFile(outside / "theirs", "someone else's\n");
         std::error_code error;
         std::filesystem::create_hard_link(PathOf(outside / "theirs"), PathOf(dir_ / "QVLDOOR.LOG"), error);
         return !error;
       },
       "has 2 names (hard links): the log is a file of its own"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    if (!c.plant()) {
      std::cout << "skipped: this host cannot make " << c.name << "\n";
      continue;
    }
    ScriptedLine line = Caller("p2\r25\ryq");
    EXPECT_EQ(Visit(line), 0);
    EXPECT_EQ(line.written, kGreeting + BulletinBefore() + kMenuText + kPledgeOf25 + Quit());
    EXPECT_EQ(LedgerLines(Ledger()), std::vector<std::string>{kLedgerLineOf25});
    const std::string said = "qvldoor: the log cannot be written (the call goes on): ", sysop = Sysop();
    EXPECT_EQ(sysop.rfind(said, 0), 0u) << sysop;
    EXPECT_NE(sysop.find(c.why), std::string::npos) << sysop;
    EXPECT_EQ(std::count(sysop.begin(), sysop.end(), '\n'), 1) << sysop;
    if (FileExists(outside / "theirs")) {
      EXPECT_EQ(ReadFile(outside / "theirs"), "someone else's\n");
    }
    std::filesystem::remove(PathOf(outside / "theirs"));
  }
}

// A screen of `rows` rows that the door's bytes are written onto, the
// cursor starting at its foot (where a board leaves it): the rows that left
// its top before the caller had it in front of them at a prompt.
struct Screen {
  explicit Screen(size_t rows) : text(rows), seen(rows, true), row(rows - 1) {}
  std::vector<std::string> text;
  std::vector<bool> seen;
  size_t row, column = 0;
  std::vector<std::string> lost;

  void Write(const std::string& bytes) {
    for (char c : bytes) {
      if (c == '\r') {
        column = 0;
      } else if (c == '\n') {
        if (row + 1 < text.size()) {
          ++row;
          continue;
        }
        if (!seen.front() && text.front().find_first_not_of(' ') != std::string::npos) lost.push_back(text.front());
        text.erase(text.begin());
        seen.erase(seen.begin());
        text.emplace_back();
        seen.push_back(true);
      } else if (c == '\b') {
        if (column > 0) --column;
      } else {
        if (text[row].size() <= column) text[row].resize(column + 1, ' ');
        text[row][column++] = c;
        seen[row] = false;
      }
    }
  }
  // The caller answers a prompt: they have read the screen.
  void Read() { std::fill(seen.begin(), seen.end(), true); }
};

// Every door's row reaches the screen, whatever the page length: the More
// prompt counts every line the door writes, the menu's and the list's too.
TEST_F(VisitTest, NoRowLeavesTheScreenUnseenAtAnyPageLength) {
  struct Case {
    std::string pageLength;
    int doors;
    std::string watched;  // a row that once scrolled away unseen
  } cases[] = {{"10", 25, "Lunatix"}, {"24", 35, "Door 19"}, {"6", 12, "Door 7"}, {"25", 50, "Door 26"}};
  for (const Case& c : cases) {
    SCOPED_TRACE("page length " + c.pageLength + ", " + std::to_string(c.doors) + " doors");
    std::vector<TestDoor> doors;
    for (int n = 1; n <= c.doors; ++n)
      doors.push_back({n == 25 ? "Lunatix" : "Door " + std::to_string(n), 0, 40, static_cast<uint16_t>(n), 0});
    Fresh(doors);
    // A person's keys, each a while after the screen before it: Enter at
    // every More prompt of the bulletin, P, Enter through the list (the
    // last goes back from the slot prompt), Q.
    ScriptedLine line(false);
    for (int n = 0; n < 12; ++n) line.Silence(500).Keys("\r");
    line.Silence(500).Keys("p");
    for (int n = 0; n < 12; ++n) line.Silence(500).Keys("\r");
    line.Silence(500).Keys("q");
    EXPECT_EQ(Visit(line, OnStdio(DoorSys(c.pageLength, "3600"))), 0);
    Screen screen(std::stoul(c.pageLength));
    size_t at = 0;
    for (size_t n = 0; n < 26; ++n) {
      size_t before = std::min(line.WrittenBefore(n), line.written.size());
      screen.Write(line.written.substr(at, before - at));
      screen.Read();
      at = before;
    }
    screen.Write(line.written.substr(at));
    EXPECT_EQ(screen.lost, std::vector<std::string>{});
    EXPECT_TRUE(EndsWith(line.written, kGoodbyeLine));
    // The row was there: in the bulletin and in the list of doors.
    size_t first = line.written.find(c.watched);
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(line.written.find(c.watched, first + 1), std::string::npos);
  }
}

// A number typed at the More prompt of the list of doors is the slot's
// first digit: the rest of the list is skipped, and the slot prompt has it.
TEST_F(VisitTest, ANumberTypedAtTheListsMorePromptGoesToTheSlotPrompt) {
  std::vector<TestDoor> doors;
  for (int n = 1; n <= 25; ++n) doors.push_back({"Door " + std::to_string(n), 0, 40, 0, 0});
  Fresh(doors);
  ScriptedLine line(false);
  // Q skips the bulletin; at the list's first More prompt: 1, then 3 Enter.
  line.Keys("q")
      .Silence(500)
      .Keys("p")
      .Silence(500)
      .Keys("1")
      .Silence(500)
      .Keys("3\r5\r")
      .Silence(500)
      .Keys("y")
      .Silence(500)
      .Keys("q");
  EXPECT_EQ(Visit(line, OnStdio(DoorSys("10", "3600"))), 0);
  // The list's first page: the answer's line end, a blank line, the heading
  // and six doors (slot 1 is the board's own, registered), then the prompt,
  // wiped where it stood.
  std::string list = "P\r\n\r\n  Slot  Door that needs pledges\r\n";
  for (int n = 2; n <= 7; ++n) list += "     " + std::to_string(n) + "  Door " + std::to_string(n) + "\r\n";
  list += kMorePrompt + "\r" + Blanks(kMorePrompt.size()) + "\r" + kSlotQuestion + "13\r\n" + kAmountQuestion +
          "5\r\nPledge $5 to slot 13, Door 13? (Y/N): Y\r\n";
  EXPECT_NE(line.written.find(list), std::string::npos) << line.written;
  EXPECT_EQ(LedgerLines(Ledger()), std::vector<std::string>{"door,pledge,5,9,Bo Real,Bo Real,13,Door 13,5,5,applied"});
}

// The idle limit warns half its length before (at most 30 seconds), and any
// key takes the warning back: the limit counts from that key.
TEST_F(VisitTest, TheIdleWarningComesBeforeTheLimitAndAKeyCancelsIt) {
  DoorOptions idle60;
  idle60.idleSeconds = 60;
  const std::string warning = "\r\nNo key for a while: the door closes in 30 seconds unless you press one.\r\n";
  ScriptedLine line;
  line.Keys("p").Silence(40000).Keys("2").silentAtEnd = true;
  EXPECT_EQ(Visit(line, Door32Call(Door32{}, std::nullopt, idle60)), 0);
  const std::string field = "Slot of the door (Enter alone goes back): ";
  EXPECT_EQ(line.written, kGreeting + BulletinBefore() + kMenuText + "P\r\n" + kBoardSlotList + kSlotQuestion +
                              warning + field + "2" + warning + field + "2" + kIdleGoodbye);
  // Warned at 30 s, the key at 40 s, warned again at 70 s, closed at 100 s.
  EXPECT_EQ(line.Elapsed(), milliseconds(100000));
  EXPECT_EQ(Log().back(), " node 3  call ends: idle, exit code 0");
}

// A caller typing an amount when the time runs short is warned with two
// minutes left, and told when it is up: never cut off without a line.
TEST_F(VisitTest, TheTimeRunningShortIsWarnedAndItsEndSaid) {
  ScriptedLine line(false);
  line.Keys("p").Silence(500).Keys("2\r").Silence(500).Keys("1").silentAtEnd = true;
  EXPECT_EQ(Visit(line, OnStdio(DoorSys("24", "200"))), 0);
  const std::string amount = "Amount in whole dollars, 1 to 100 (Enter alone goes back): ";
  EXPECT_EQ(line.written, BulletinBefore() + MenuText(4) + "P\r\n" + kBoardSlotList + kSlotQuestion + "2\r\n" + amount +
                              "1\r\nOnly 2 minutes left of your time.\r\n" + amount + "1" + kTimeUpGoodbye);
  EXPECT_EQ(line.Elapsed(), milliseconds(200000));
  EXPECT_EQ(Ledger(), "");
  EXPECT_EQ(Log().back(), " node 5  call ends: time up, exit code 0");
}

// A caller who stops reading holds the node no longer than the idle limit
// or the time left, whichever comes first.
TEST_F(VisitTest, ACallerWhoStopsReadingHoldsTheNodeNoLongerThanTheLimits) {
  DoorOptions idle20;
  idle20.idleSeconds = 20;
  struct Case {
    std::string name;
    std::string seconds;
    int waited;
    std::string end;
  } cases[] = {{"the idle limit first", "3600", 20000, "idle"}, {"the time left first", "15", 15000, "time up"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    ScriptedLine line(false);
    line.Keys("p");
    line.stopsReading = true;
    // Everything up to the menu's prompt, and nothing after.
    long minutes = (std::stol(c.seconds) + 59) / 60;
    line.takesAtMost = (BulletinBefore() + MenuText(minutes)).size();
    EXPECT_EQ(Visit(line, OnStdio(DoorSys("24", c.seconds), idle20)), 0);
    EXPECT_EQ(line.written, BulletinBefore() + MenuText(minutes));
    EXPECT_EQ(line.stalledWrites, std::vector<int>{c.waited});
    EXPECT_EQ(line.Elapsed(), milliseconds(c.waited));
    EXPECT_EQ(Log().back(), " node 5  call ends: " + c.end + ", exit code 0");
  }
}

// A hot key's Enter is the one a line client sends with it; an Enter typed
// later, at the prompt after it, is a key (Enter alone goes back from the
// slot prompt), whatever keepalives came between.
TEST_F(VisitTest, AnEnterTypedWellAfterAHotKeyIsAKey) {
  struct Case {
    std::string name;
    std::function<void(ScriptedLine&)> between;
    bool enterIsAKey;
  } cases[] = {
      {"sent with the hot key", [](ScriptedLine&) {}, false},
      {"typed 50 ms into the slot prompt", [](ScriptedLine& line) { line.Silence(50); }, true},
      {"typed a second later", [](ScriptedLine& line) { line.Silence(1000); }, true},
      {"a second later, after keepalives",
       [](ScriptedLine& line) {
         for (int n = 0; n < 10; ++n) line.Silence(100).Keys("\xFF\xF1");
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    ScriptedLine line;
    line.Keys("p");
    c.between(line);
    line.Keys("\r").Silence(500).Keys("2\r25\r").Silence(500).Keys("y").Silence(500).Keys("q");
    EXPECT_EQ(Visit(line), 0);
    if (c.enterIsAKey) {
      EXPECT_NE(line.written.find(kSlotQuestion + "\r\n" + kMenuText), std::string::npos) << line.written;
      EXPECT_EQ(Ledger(), "");
    } else {
      EXPECT_EQ(line.written, kGreeting + BulletinBefore() + kMenuText + kPledgeOf25 + Quit());
      EXPECT_EQ(LedgerLines(Ledger()), std::vector<std::string>{kLedgerLineOf25});
    }
  }
}

// A UTF-8 caller sees a door's letters past ASCII as the letters they are:
// "Caf\x82 \xA5and\xA3" in QVL.DAT is "Café Ñandú" on every screen.
TEST_F(VisitTest, AUtf8CallerSeesEveryLetterOfADoorsName) {
  Fresh({{"The Board", 3, 50, 50, 50},
         {"Caf\x82 \xA5"
          "and\xA3",
          0, 40, 15, 0},
         {"Swamp Quest", 1, 30, 45, 10}});
  const std::string name =
      "Caf\xC3\xA9 \xC3\x91"
      "and\xC3\xBA";  // U+00E9, U+00D1, U+00FA
  ScriptedLine line = Caller("p2\r5\rymq");
  EXPECT_EQ(Visit(line, Door32Call(Door32{}, Charset::Utf8)), 0);
  for (const std::string& shown : {"  " + name + Blanks(30) + " Need Pledges    $40    $15     $0  \r\n",
                                   "     2  " + name + "\r\n", "Pledge $5 to slot 2, " + name + "? (Y/N): Y\r\n",
                                   "  " + name + Blanks(30) + " Need Pledges    $40    $20     $0  \r\n",
                                   "     2  " + name + Blanks(30) + "     $5     $0     $5\r\n"}) {
    EXPECT_NE(line.written.find(shown), std::string::npos) << shown;
  }
  EXPECT_EQ(line.written.find('\x82'), std::string::npos);
  EXPECT_EQ(Log()[1], " node 3  Janey (user 42) pledged $5 to slot 2, " + name + ": $20 of $40 pledged now");
}

}  // namespace
