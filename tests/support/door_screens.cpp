/*
 * Holds the exact bytes a caller should see, the keys and drop files fed to the door, and readers
 * for what a call leaves on the drive. The constants are built from one another at start-up in the
 * order they stand, so each must come after those it uses. Their figures follow from BoardDoors(),
 * whose amounts return in the rows, totals, pledge dialogues and ledger line; a changed amount
 * must be carried through them by hand. DoorCallTest writes those doors to the drive before each
 * test.
 */
#include "support/door_screens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include "support/bulletin_text.h"
#include "support/door_call.h"

const std::string kGreeting = "\xFF\xFB\x01\xFF\xFB\x03\xFF\xFD\x03";
std::string MenuText(long minutes) {
  return "\r\n  P  Pledge to a door\r\n  M  My pledges\r\n  Q  Quit\r\n\r\n" + std::to_string(minutes) +
         (minutes == 1 ? " minute" : " minutes") + " left. Your choice (P, M or Q): ";
}
const std::string kMenuText = MenuText(60);
const std::string kMenuPrompt = "60 minutes left. Your choice (P, M or Q): ";

std::vector<std::string> WithMenu(std::vector<std::string> lines) {
  for (const char* line : {"", "  P  Pledge to a door", "  M  My pledges", "  Q  Quit", ""}) lines.push_back(line);
  return lines;
}
const std::string kClearScreen = "\x1b[2J\x1b[H";
const std::string kSlotQuestion = "\r\nSlot of the door (Enter alone goes back): ";
const std::string kAmountQuestion = "Amount in whole dollars, 1 to 100 (Enter alone goes back): ";
const std::string kGoodbyeLine = "\r\nThank you for visiting. Back to the board...\r\n";
const std::string kBoardSlotList = "\r\n  Slot  Door that needs pledges\r\n     2  Kingdom of Ash\r\n";
const std::string kMorePrompt = "-- More: Enter goes on, Q skips the rest --";
const std::string kLedgerHeader =
    "\xEF\xBB\xBFtime_utc,source,kind,node,user,alias,real_name,slot,door,amount,total_after,state\r\n";

// The name is padded to 40 columns and may not be longer, as the subtraction is unsigned. With a
// status of 13 characters and three amounts of 7, a row is 2 + 40 + 13 + 21 + 2 = 78 wide.
std::string Row(const std::string& name, const std::string& status, const std::string& amounts) {
  return "  " + name + Blanks(40 - name.size()) + status + amounts + "  ";
}

// Name, status, cost, pledged, paid. The totals are 50 + 40 + 30 = 120 for cost, 50 + 15 + 45 =
// 110 pledged and 50 + 0 + 10 = 60 paid.
std::vector<TestDoor> BoardDoors() {
  return {{"The Board", 3, 50, 50, 50}, {"Kingdom of Ash", 0, 40, 15, 0}, {"Swamp Quest", 1, 30, 45, 10}};
}

// A pledge to slot 2 changes that row and the pledged total, so the caller gives both and they
// must agree. `pledgedTotal` is 7 characters wide, as "   $135", to keep the columns.
std::vector<std::string> BoardBulletin(const std::string& kingdomRow, const std::string& pledgedTotal) {
  std::vector<std::string> lines = PlainHeading();
  lines.push_back(Row("The Board", " Registered!!", "    $50    $50    $50"));
  lines.push_back(kingdomRow);
  lines.push_back(Row("Swamp Quest", " Collecting  ", "    $30    $45    $10"));
  lines.push_back(ShortRule());
  lines.push_back("  Totals" + Blanks(47) + "   $120" + pledgedTotal + "    $60  ");
  return lines;
}

const std::string kKingdomBefore = Row("Kingdom of Ash", " Need Pledges", "    $40    $15     $0");
// $25 brings the 15 pledged to the cost of 40, so the status changes along with the amount.
const std::string kKingdomAfter = Row("Kingdom of Ash", " Collecting  ", "    $40    $40     $0");

std::vector<TestDoor> LongBoardDoors() {
  std::vector<TestDoor> doors = BoardDoors();
  for (int n = 1; n <= 16; ++n) doors.push_back({"Trial Door " + std::to_string(n), 4, 0, 0, 0});
  return doors;
}

std::vector<std::string> LongBoardBulletin(const std::string& kingdomRow, const std::string& pledgedTotal) {
  std::vector<std::string> lines = BoardBulletin(kingdomRow, pledgedTotal);
  std::vector<std::string> trials;
  for (int n = 1; n <= 16; ++n)
    trials.push_back(Row("Trial Door " + std::to_string(n), " EVALUATING  ", "     $0     $0     $0"));
  // The last two lines are the rule and the totals, which stay below the added rows.
  lines.insert(lines.end() - 2, trials.begin(), trials.end());
  return lines;
}

std::vector<std::string> AsciiScreen(std::vector<std::string> lines) {
  for (std::string& line : lines) std::replace(line.begin(), line.end(), '\xC4', '-');
  return lines;
}

// The search resumes after the replacement, so a `rule` that itself held 0xC4 would not be
// replaced over and over.
std::vector<std::string> WithRule(std::vector<std::string> lines, const std::string& rule) {
  for (std::string& line : lines)
    for (size_t at = line.find('\xC4'); at != std::string::npos; at = line.find('\xC4', at + rule.size()))
      line.replace(at, 1, rule);
  return lines;
}

// `perPage` must be at least 1 or the loop would not advance. The prompt stands only between
// pages: 45 lines at 20 a page give 20, 20 and 5 with two prompts, and 20 lines give none.
std::string Paged(const std::vector<std::string>& lines, size_t perPage) {
  // The prompt is blanked where it stood, and the next page starts there.
  std::string wiped = Blanks(kMorePrompt.size() + 2);
  wiped.front() = wiped.back() = '\r';
  std::string pages;
  for (size_t at = 0; at < lines.size(); at += perPage) {
    if (at > 0) pages += kMorePrompt + wiped;
    pages += Join({lines.begin() + static_cast<long>(at),
                   lines.begin() + static_cast<long>(std::min(at + perPage, lines.size()))});
  }
  return pages;
}

const std::string kKeysPledge5AndQuit = "p2\r5\ryq";
const std::string kKeysPledge25AndQuit = "p2\r25\ryq";
// The 8-bit introducers stand apart from the digits after them, which would
// otherwise be read as more of their hexadecimal escape.
// clang-format off
const std::string kKeysSequencesInTheSlot =
    "p"
    "\x1b]0;title 9\x07"         // OSC, ended by BEL
    "\x1b]2;77\x1b\\"            // OSC, ended by ST
    "\x1bP1$r0;4m\x1b\\"         // DCS
    "\x1bX33\x1b\\\x1b^4\x1b\\"  // SOS, PM
    "\x1b_G5\x1b\\"              // APC
    "\x1b(0\x1b#8"               // with intermediate bytes
    "\x9b" "1;5C"                // 8-bit CSI
    "\x9d" "0;6\x9c"             // 8-bit OSC and ST
    "\x90" "8\x9c"               // 8-bit DCS
    "2\r";
// clang-format on
const std::string kConfirm5Yes = "Pledge $5 to slot 2, Kingdom of Ash? (Y/N): Y\r\n";
const std::string kConfirm25Yes = "Pledge $25 to slot 2, Kingdom of Ash? (Y/N): Y\r\n";
const std::string kAskedFor5 =
    "P\r\n" + kBoardSlotList + kSlotQuestion + "2\r\n" + kAmountQuestion + "5\r\n" + kConfirm5Yes;

// The door goes from 15 to 20, still under its cost of 40, so its status stays; the pledged total
// goes from 110 to 115.
std::string PledgeOf5(const std::string& alias) {
  return kAskedFor5 + "\r\nThank you, " + alias + "! Your pledge of $5 is recorded.\r\n\r\n" +
         Row("Kingdom of Ash", " Need Pledges", "    $40    $20     $0") + "\r\n" + "  Totals" + Blanks(47) +
         "   $120   $115    $60  \r\n";
}

const std::string kCannotRecordLine =
    "The pledge drive cannot be changed just now; the sysop is told. Nothing was recorded.\r\n";

const std::string kPressAKeyLine = "Press a key to go back to the board.\r\n";

// `rows` brings its own line ends. The amounts start at column 12 + 36 = 48, which KingdomPledges
// matches with 22 + 26.
std::string MyPledges(const std::string& alias, const std::string& rows) {
  return "M\r\n\r\nYour pledges, " + alias + ":\r\n  Slot  Door" + Blanks(36) + "Pledged   Paid   Owed\r\n" + rows;
}

std::string KingdomPledges(const std::string& amounts) {
  return "     2  Kingdom of Ash" + Blanks(26) + amounts + "\r\n";
}

const std::string kTotalsAfter25 = "  Totals" + Blanks(47) + "   $120   $135    $60  ";
const std::string kPledgeOf25 = "P\r\n" + kBoardSlotList + kSlotQuestion + "2\r\n" + kAmountQuestion + "25\r\n" +
                                kConfirm25Yes + "\r\nThank you, Janey! Your pledge of $25 is recorded.\r\n\r\n" +
                                kKingdomAfter + "\r\n" + kTotalsAfter25 + "\r\n";
const std::string kLedgerLineOf25 = "door,pledge,3,42,Janey,Jane Caller,2,Kingdom of Ash,25,40,applied";

std::vector<std::string> LedgerLines(const std::string& ledger) {
  EXPECT_EQ(ledger.substr(0, kLedgerHeader.size()), kLedgerHeader);
  std::vector<std::string> lines;
  // A wrong header does not stop the test, so the ledger may be shorter than the header here;
  // std::min keeps substr from throwing.
  std::vector<std::string> all = SplitLines(ledger.substr(std::min(ledger.size(), kLedgerHeader.size())));
  for (const std::string& line : all) {
    // A time such as 2026-12-23T10:15:07Z is 20 characters and its comma makes 21, where the
    // returned part begins.
    EXPECT_TRUE(std::regex_match(line.substr(0, 21),
                                 std::regex("20[0-9]{2}-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-6][0-9]Z,")))
        << line;
    lines.push_back(line.substr(21));
  }
  return lines;
}

void DoorCallTest::SetUp() {
  DriveTest::SetUp();
  StandardControl();
  Doors(DoorFile(BoardDoors()));
}

// Slots count from 1, in records of 438 bytes with the amount at offset 53, low byte first: slot 2
// is read at 438 + 53 = 491. The casts keep a byte of 128 or more from being sign-extended. The
// slot must exist in the file.
uint16_t DoorCallTest::Pledged(int slot) const {
  std::string doors = ReadFile(dir_ / "QVL.DAT");
  size_t at = static_cast<size_t>(slot - 1) * 438 + 53;
  return static_cast<uint16_t>(static_cast<unsigned char>(doors[at]) | static_cast<unsigned char>(doors[at + 1]) << 8);
}

std::string DoorCallTest::Ledger() const {
  return FileExists(dir_ / "QVLEDGER.CSV") ? ReadFile(dir_ / "QVLEDGER.CSV") : "";
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string DoorSys(const std::string& pageLength, const std::string& seconds, const std::string& alias) {
  std::vector<std::string> lines = {"COM0:",    "38400",   "8",    "5",  "38400",    "Y",  "Y",  "Y",
                                    "Y",        "Bo Real", "Town", "1",  "1",        "pw", "10", "1",
                                    "01/01/26", seconds,   "60",   "NG", pageLength, "N",  "1",  "1",
                                    "01/01/99", "9",       "Z",    "0",  "0",        "0",  "0"};
  if (!alias.empty())
    for (const char* more : {"01/01/70", "C:\\",  "C:\\",  "Sysop", alias.c_str(), "00:00", "Y", "N",    "Y", "7", "0",
                             "01/01/26", "10:00", "09:00", "99",    "0",           "0",     "0", "none", "1", "0"})
      lines.push_back(more);
  std::string sys;
  for (const std::string& line : lines) sys += line + "\r\n";
  return sys;
}

// The length is given because the window size holds zero bytes: from the literal alone the string
// would end after 6 bytes. It is 3 + 9 + 3 + 3 + 3 = 21 and must be recounted when an option
// changes.
const std::string kClientNegotiation(
    "\xFF\xFB\x1F"                          // WILL NAWS
    "\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0"  // SB NAWS 80 x 24 SE
    "\xFF\xFB\x18"                          // WILL TTYPE
    "\xFF\xFD\x01"                          // DO ECHO
    "\xFF\xFD\x03",                         // DO SUPPRESS-GO-AHEAD
    21);

const std::string kNegotiationAnswers(
    "\xFF\xFE\x1F"   // DONT NAWS
    "\xFF\xFE\x18",  // DONT TTYPE
    6);

// The order of the eleven lines is the format. The handle is written as it stands, so a -1 must be
// replaced by the socket beforehand.
std::string Door32Text(const Door32& f) {
  std::ostringstream text;
  text << f.comm << "\r\n"
       << f.handle << "\r\n"
       << "38400\r\n"
       << "Test Board 1.0\r\n"
       << f.user << "\r\n"
       << f.realName << "\r\n"
       << f.alias << "\r\n"
       << "20\r\n"
       << f.minutes << "\r\n"
       << f.emulation << "\r\n"
       << f.node << "\r\n";
  return text.str();
}
