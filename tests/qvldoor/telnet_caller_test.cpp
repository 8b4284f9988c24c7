// A whole call made by a real telnet client: the test plays the board (it
// answers on 127.0.0.1, writes DOOR32.SYS with the accepted socket and starts
// the door on it), and the caller is inetutils telnet in a terminal of 80 x 25
// that the test types into and reads. What the caller's screen shows, every
// byte telnet received and sent (its own trace), and the drive's files after
// the call are compared with the screens as designed.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <sstream>

#include "support/bulletin_text.h"
#include "support/door_call.h"
#include "support/door_screens.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"
#include "support/terminal.h"
#include "qvldoor/telnet.h"

namespace {

const char kTelnet[] = "/usr/bin/inetutils-telnet";
// Enter as a telnet client sends it.
const std::string kEnter("\r\0", 2);
const char kClosed[] = "Connection closed by foreign host.";

// What telnet's trace (`toggle netdata`) shows of the connection, in order:
// each block read ('<') or written ('>') as hexadecimal digits.
struct TraceBlock {
  char direction;
  std::string bytes;
};

std::vector<TraceBlock> NetData(const std::string& trace) {
  std::vector<TraceBlock> blocks;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    if (line.size() < 4 || (line[0] != '<' && line[0] != '>') || line.compare(1, 3, " 0x") != 0) continue;
    size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    TraceBlock block{line[0], ""};
    for (size_t i = tab + 1; i + 1 < line.size(); i += 2)
      block.bytes += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
    blocks.push_back(block);
  }
  return blocks;
}

// A client's bytes taken apart: the telnet commands it sent (each as its
// bytes) and the data, the keys.
struct ClientBytes {
  std::vector<std::string> commands;
  std::string keys;
};

void TakeApart(const std::string& bytes, ClientBytes& into) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\xFF') {
      into.keys += bytes[i];
      continue;
    }
    unsigned char command = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
    size_t length = command == 0xFF ? 0 : command >= 0xFB ? 3 : 2;    // WILL, WONT, DO, DONT name an option
    if (command == 0xFA) length = bytes.find("\xFF\xF0", i) + 2 - i;  // SB ... IAC SE
    if (length == 0) {
      into.keys += '\xFF';
      ++i;
      continue;
    }
    into.commands.push_back(bytes.substr(i, length));
    i += length - 1;
  }
}

bool Has(const std::vector<std::string>& commands, const std::string& command) {
  return std::find(commands.begin(), commands.end(), command) != commands.end();
}

// The door's part of the screen: what follows telnet's own lines.
std::vector<std::string> DoorLines(const std::vector<std::string>& lines) {
  auto escape = std::find(lines.begin(), lines.end(), "Escape character is '^]'.");
  return escape == lines.end() ? std::vector<std::string>{} : std::vector<std::string>(escape + 1, lines.end());
}

std::string Shown(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "|" + line + "\n";
  return text;
}

class TelnetCallerTest : public DoorCallTest {
 protected:
  void SetUp() override {
    if (std::string why = Terminal::WhyNot(); !why.empty()) GTEST_SKIP() << why;
    if (access(kTelnet, X_OK) != 0) GTEST_SKIP() << "telnet is not installed (inetutils-telnet)";
    if (TargetCommand(QVLDOOR_BINARY).size() > 1)
      GTEST_SKIP() << "the door runs under an emulator here, telnet and tmux natively; the scripted caller's calls "
                      "cover the emulated door";
    DoorCallTest::SetUp();
    Doors(DoorFile(LongBoardDoors()));
    // Telnet traces its options and every byte of the connection, and reads
    // no .telnetrc but this one.
    WriteFile(home_ / ".telnetrc", "127.0.0.1\n  toggle options\n  toggle netdata\n");
  }

  // One whole call: the bulletin's first page and its More prompt, the rest
  // and the menu, a pledge of $25 to slot 2, its thanks with the new row and
  // totals, quit. `negotiating`: telnet opens the options itself at connect,
  // as on the telnet port, instead of only answering the door's.
  void MakeTheCall(bool negotiating) {
    BoardLine line = OpenBoardLine();
    std::string port = std::to_string(line.port);
    if (negotiating) port.insert(port.begin(), '-');
    Terminal caller(80, 25, {kTelnet, "-n", home_ / "trace", "--", "127.0.0.1", port},
                    {{"PATH", "/usr/bin:/bin"}, {"HOME", home_.path()}});
    ASSERT_TRUE(caller.started());
    DoorCall call = AnswerCall(line, QVLDOOR_BINARY, dir_.path(), Door32{}, {});
    ASSERT_GT(call.pid, 0) << "telnet did not call";

    const std::string expected = kGreeting + Paged(AsciiScreen(LongBoardBulletin(kKingdomBefore, "   $110")), 23) +
                                 kMenuText + kPledgeOf25 + kMenuText + "Q\r\n" + kGoodbyeLine;
    // Each step: the keys typed (Enter written as "\r"), and the end of the
    // door's answer, which the door then waits at.
    struct Step {
      std::string keys;
      std::string answerEnd;
    } steps[] = {{"", kMorePrompt},   {"\r", kMenuText}, {"p", kSlotQuestion}, {"2\r", kAmountQuestion},
                 {"25\r", "(Y/N): "}, {"y", kMenuText},  {"q", kGoodbyeLine}};
    std::string sentKeys;
    std::vector<size_t> keysBefore, answered;
    size_t at = 0;
    for (const Step& step : steps) {
      SCOPED_TRACE(step.keys.empty() ? "at connect" : "after typing " + step.keys.substr(0, step.keys.find('\r')));
      keysBefore.push_back(sentKeys.size());
      for (char key : step.keys) {
        if (key == '\r') {
          caller.Press("Enter");
          sentKeys += kEnter;
        } else {
          caller.Type(std::string(1, key));
          sentKeys += key;
        }
      }
      at = expected.find(step.answerEnd, at) + step.answerEnd.size();
      answered.push_back(at);
      std::vector<std::string> want = ScreenOf(expected.substr(0, at)), lines;
      // After the goodbye the door hangs up, and telnet says so and ends.
      bool last = at == expected.size();
      if (last) want.push_back(kClosed);
      bool shown = caller.WaitFor(
          [&](const std::vector<std::string>& l) { return DoorLines(l) == want && (!last || caller.Ended()); }, lines);
      ASSERT_TRUE(shown) << "the screen:\n" << Shown(lines) << "wanted after telnet's lines:\n" << Shown(want);
    }
    EXPECT_EQ(WaitForDoor(call), 0);

    std::vector<TraceBlock> blocks = NetData(ReadFile(home_ / "trace"));
    std::string received;
    ClientBytes sent;
    std::vector<size_t> receivedAtKey;
    for (const TraceBlock& block : blocks) {
      if (block.direction == '<') {
        received += block.bytes;
        continue;
      }
      ClientBytes more;
      TakeApart(block.bytes, more);
      sent.commands.insert(sent.commands.end(), more.commands.begin(), more.commands.end());
      // How far the door had got when each step's first key went out.
      sent.keys += more.keys;
      while (receivedAtKey.size() + 1 < keysBefore.size() && keysBefore[receivedAtKey.size() + 1] < sent.keys.size())
        receivedAtKey.push_back(received.size());
    }
    // Every byte the door sent, as telnet read it: where the door first
    // read the call, at the More prompt, its refusal of each option telnet
    // asked for that the door does not take, once each.
    std::string answers;
    std::set<std::string> asked;
    for (const std::string& command : sent.commands) {
      if (command.size() != 3 || !asked.insert(command).second) continue;
      unsigned char verb = static_cast<unsigned char>(command[1]), option = static_cast<unsigned char>(command[2]);
      if (verb == 0xFB && option != 3) answers += "\xFF\xFE" + command.substr(2);                 // DONT
      if (verb == 0xFD && option != 1 && option != 3) answers += "\xFF\xFC" + command.substr(2);  // WONT
    }
    std::string all = expected;
    size_t answeredAt = all.find(kMorePrompt) + kMorePrompt.size();
    all.insert(answeredAt, answers);
    EXPECT_EQ(received, all);
    for (size_t& at : answered)
      if (at >= answeredAt) at += answers.size();
    // Of all telnet sent, only the keys typed are keys: its negotiation is
    // commands, answered or not, and the door took none of it as a key. Not
    // even the blank of WILL TSPEED (0x20), which would go on at the More
    // prompt: the door sent nothing more until the Enter typed there, nor at
    // any prompt before its key.
    EXPECT_EQ(sent.keys, sentKeys);
    EXPECT_EQ(receivedAtKey, std::vector<size_t>(answered.begin(), answered.end() - 1));
    EXPECT_TRUE(Has(sent.commands, "\xFF\xFD\x01")) << "DO ECHO";
    EXPECT_TRUE(Has(sent.commands, "\xFF\xFD\x03")) << "DO SUPPRESS-GO-AHEAD";
    EXPECT_TRUE(Has(sent.commands, "\xFF\xFB\x03")) << "WILL SUPPRESS-GO-AHEAD";
    if (negotiating) {
      for (const char* option : {"\xFF\xFB\x18", "\xFF\xFB\x1F", "\xFF\xFB\x20"})
        EXPECT_TRUE(Has(sent.commands, option)) << "telnet offers TTYPE, NAWS and TSPEED at connect";
    }

    EXPECT_EQ(Pledged(2), 40);
    EXPECT_EQ(LedgerLines(Ledger()), std::vector<std::string>{kLedgerLineOf25});
    EXPECT_EQ(Plain(), Join(LongBoardBulletin(kKingdomAfter, "   $135")));
  }

  TempDir home_;  // the caller's: telnet's settings and trace
};

TEST_F(TelnetCallerTest, ARealTelnetClientPledgesAndSeesTheNewRowAndTotals) { MakeTheCall(false); }

TEST_F(TelnetCallerTest, TelnetsOwnNegotiationAtConnectReachesNoPromptAndNoField) { MakeTheCall(true); }

}  // namespace

namespace {

// What C-Kermit asks for at connect with its default settings, answering
// the door's greeting in the same go: WILL AUTHENTICATION, NAWS, TTYPE,
// NEW-ENVIRON and COM-PORT, DO ECHO, DO and WILL SUPPRESS-GO-AHEAD. It goes
// no further until each of its requests is answered.
const std::string kKermitsRequests =
    "\xFF\xFD\x01\xFF\xFB\x25\xFF\xFB\x1F\xFF\xFB\x18\xFF\xFB\x27\xFF\xFB\x2C\xFF\xFD\x03\xFF\xFB\x03";
// The door's answers, written by hand: each option it does not use refused
// once (DONT), the echo and go-aheads it asked for itself needing none.
const std::string kAnswersToKermit = "\xFF\xFE\x25\xFF\xFE\x1F\xFF\xFE\x18\xFF\xFE\x27\xFF\xFE\x2C";

// Whether every WILL and DO in `requests` has its answer (DO or DONT, WILL
// or WONT) in `received`.
bool EveryRequestAnswered(const std::string& requests, const std::string& received) {
  for (size_t i = 0; i + 2 < requests.size(); i += 3) {
    std::string option = requests.substr(i + 2, 1);
    bool will = requests[i + 1] == '\xFB';
    std::string yes = std::string("\xFF") + (will ? '\xFD' : '\xFB') + option;
    std::string no = std::string("\xFF") + (will ? '\xFE' : '\xFC') + option;
    if (received.find(yes) == std::string::npos && received.find(no) == std::string::npos) return false;
  }
  return true;
}

// A client that, as C-Kermit does, types nothing until every request it
// made is answered; each answer once, and nothing more of telnet after.
TEST_F(DoorCallTest, AClientThatWaitsForEveryAnswerGetsInAndPledges) {
  BoardLine line = OpenBoardLine();
  int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(line.port));
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  DoorCall call = AnswerCall(line, QVLDOOR_BINARY, dir_.path(), Door32{}, {});
  ASSERT_GT(call.pid, 0);
  call.client = client;
  std::string got;
  ASSERT_TRUE(ReadUntil(call, got, std::string(kTelnetGreeting, sizeof kTelnetGreeting)));
  SendKeys(call, kKermitsRequests);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!EveryRequestAnswered(kKermitsRequests, got) && std::chrono::steady_clock::now() < until)
    ReadUntil(call, got, kAnswersToKermit.substr(kAnswersToKermit.size() - 3), 1);
  ASSERT_TRUE(EveryRequestAnswered(kKermitsRequests, got)) << got;
  const std::string enter("\r\0", 2);
  for (const auto& [keys, answer] : std::vector<std::pair<std::string, std::string>>{
           {"p", kSlotQuestion}, {"2" + enter, kAmountQuestion}, {"25" + enter, "(Y/N): "}, {"y", kMenuText}}) {
    SendKeys(call, keys);
    ASSERT_TRUE(ReadUntil(call, got, answer));
  }
  SendKeys(call, "q");
  ASSERT_TRUE(ReadUntil(call, got, ""));
  EXPECT_EQ(WaitForDoor(call), 0);
  EXPECT_EQ(got, kGreeting + Join(AsciiScreen(BoardBulletin(kKingdomBefore, "   $110"))) + kMenuText +
                     kAnswersToKermit + kPledgeOf25 + kMenuText + "Q\r\n" + kGoodbyeLine);
  EXPECT_EQ(LedgerLines(Ledger()), std::vector<std::string>{kLedgerLineOf25});
}

const char kKermit[] = "/usr/bin/kermit";

// C-Kermit itself, with its default settings (no initialisation file), in
// a terminal: it gets in, and the call pledges.
TEST_F(DoorCallTest, CKermitWithItsDefaultSettingsGetsInAndPledges) {
  if (std::string why = Terminal::WhyNot(); !why.empty()) GTEST_SKIP() << why;
  if (access(kKermit, X_OK) != 0) GTEST_SKIP() << "C-Kermit is not installed (ckermit)";
  if (TargetCommand(QVLDOOR_BINARY).size() > 1) GTEST_SKIP() << "the door runs under an emulator here";
  TempDir home;
  BoardLine line = OpenBoardLine();
  Terminal caller(80, 25, {kKermit, "-Y", "-J", "127.0.0.1", std::to_string(line.port)},
                  {{"PATH", "/usr/bin:/bin"}, {"HOME", home.path()}});
  ASSERT_TRUE(caller.started());
  DoorCall call = AnswerCall(line, QVLDOOR_BINARY, dir_.path(), Door32{}, {});
  ASSERT_GT(call.pid, 0) << "kermit did not call";
  const std::string expected = Join(AsciiScreen(BoardBulletin(kKingdomBefore, "   $110"))) + kMenuText + kPledgeOf25 +
                               kMenuText + "Q\r\n" + kGoodbyeLine;
  // The door's lines: what follows Kermit's own, up to its word that the
  // call has ended.
  auto doorLines = [](const std::vector<std::string>& lines) {
    auto rule = std::find_if(lines.begin(), lines.end(),
                             [](const std::string& l) { return l.size() > 20 && l.find_first_not_of('-') == l.npos; });
    if (rule == lines.end()) return std::vector<std::string>{};
    auto end = std::find_if(rule + 1, lines.end(),
                            [](const std::string& l) { return l.rfind("Communications disconnect", 0) == 0; });
    return std::vector<std::string>(rule + 1, end);
  };
  struct Step {
    std::string keys;
    std::string answerEnd;
  } steps[] = {{"", kMenuText},     {"p", kSlotQuestion}, {"2\r", kAmountQuestion},
               {"25\r", "(Y/N): "}, {"y", kMenuText},     {"q", kGoodbyeLine}};
  size_t at = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.keys.empty() ? "at connect" : "after typing " + step.keys.substr(0, step.keys.find('\r')));
    for (char key : step.keys) {
      if (key == '\r') {
        caller.Press("Enter");
      } else {
        caller.Type(std::string(1, key));
      }
    }
    at = expected.find(step.answerEnd, at) + step.answerEnd.size();
    std::vector<std::string> want = ScreenOf(expected.substr(0, at)), lines;
    // The screen as the door drew it, the cursor's line aside (Kermit may
    // show its next line there).
    want.pop_back();
    bool shown = caller.WaitFor(
        [&](const std::vector<std::string>& l) {
          std::vector<std::string> door = doorLines(l);
          return door.size() >= want.size() && std::equal(want.begin(), want.end(), door.begin());
        },
        lines);
    ASSERT_TRUE(shown) << "the screen:\n" << Shown(lines) << "wanted after Kermit's lines:\n" << Shown(want);
  }
  EXPECT_EQ(WaitForDoor(call), 0);
  EXPECT_EQ(LedgerLines(Ledger()), std::vector<std::string>{kLedgerLineOf25});
}

}  // namespace
