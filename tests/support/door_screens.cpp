#include "support/door_screens.h"

#include <algorithm>
#include <regex>

#include "support/bulletin_text.h"

const std::string kGreeting = "\xFF\xFB\x01\xFF\xFB\x03\xFF\xFD\x03";
const std::string kMenuText =
    "\r\n  P  Pledge to a door\r\n  M  My pledges\r\n  Q  Quit\r\n\r\nYour choice (P, M or Q): ";
const std::string kSlotQuestion = "\r\nSlot of the door (Enter alone goes back): ";
const std::string kAmountQuestion = "Amount in whole dollars, 1 to 100 (Enter alone goes back): ";
const std::string kGoodbyeLine = "\r\nThank you for calling. Goodbye!\r\n";
const std::string kMorePrompt = "-- More: Enter goes on, Q skips the rest --";
const std::string kLedgerHeader =
    "\xEF\xBB\xBFtime_utc,source,kind,node,user,alias,real_name,slot,door,amount,total_after,state\r\n";

std::string Row(const std::string& name, const std::string& status, const std::string& amounts) {
  return "  " + name + Blanks(40 - name.size()) + status + amounts + "  ";
}

std::vector<TestDoor> BoardDoors() {
  return {{"The Board", 3, 50, 50, 50}, {"Kingdom of Ash", 0, 40, 15, 0}, {"Swamp Quest", 1, 30, 45, 10}};
}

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
const std::string kKingdomAfter = Row("Kingdom of Ash", " Collecting  ", "    $40    $40     $0");

std::string Paged(const std::vector<std::string>& lines, size_t perPage) {
  // The prompt is blanked where it stood, and the next page starts there.
  std::string wiped = Blanks(kMorePrompt.size() + 2);
  wiped.front() = wiped.back() = '\r';
  std::string pages;
  for (size_t at = 0; at < lines.size(); at += perPage) {
    if (at > 0) pages += kMorePrompt + wiped;
    pages += Join({lines.begin() + static_cast<long>(at), lines.begin() + static_cast<long>(std::min(at + perPage, lines.size()))});
  }
  return pages;
}

const std::string kTotalsAfter25 = "  Totals" + Blanks(47) + "   $120   $135    $60  ";
const std::string kPledgeOf25 = "P\r\n" + kSlotQuestion + "2\r\n" + kAmountQuestion + "25\r\n" +
                                "Pledge $25 to slot 2, Kingdom of Ash? (Y/N): Y\r\n" +
                                "\r\nThank you, Janey! Your pledge of $25 is recorded.\r\n\r\n" + kKingdomAfter +
                                "\r\n" + kTotalsAfter25 + "\r\n";
const std::string kLedgerLineOf25 = "door,pledge,3,42,Janey,Jane Caller,2,Kingdom of Ash,25,40,applied";

std::vector<std::string> LedgerLines(const std::string& ledger) {
  EXPECT_EQ(ledger.substr(0, kLedgerHeader.size()), kLedgerHeader);
  std::vector<std::string> lines;
  std::vector<std::string> all = SplitLines(ledger.substr(std::min(ledger.size(), kLedgerHeader.size())));
  for (const std::string& line : all) {
    EXPECT_TRUE(std::regex_match(line.substr(0, 21), std::regex("20[0-9]{2}-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-6][0-9]Z,")))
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

uint16_t DoorCallTest::Pledged(int slot) const {
  std::string doors = ReadFile(dir_ / "QVL.DAT");
  size_t at = static_cast<size_t>(slot - 1) * 438 + 53;
  return static_cast<uint16_t>(static_cast<unsigned char>(doors[at]) | static_cast<unsigned char>(doors[at + 1]) << 8);
}

std::string DoorCallTest::Ledger() const {
  return FileExists(dir_ / "QVLEDGER.CSV") ? ReadFile(dir_ / "QVLEDGER.CSV") : "";
}
