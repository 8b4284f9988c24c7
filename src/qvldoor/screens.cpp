/*
 * Composes the door's wording, as constant arrays and as functions that build a new string from
 * their arguments and keep nothing between calls. Names read here from a door table go through
 * ShownText, while an alias or door name handed in as a string is placed as it comes. Widths count
 * code-page-437 bytes, one to a character, because the session converts the text for the caller's
 * charset only when it sends it.
 */
#include "qvldoor/screens.h"

#include "bulletin/bulletin_writer.h"
#include "text/text_string.h"

namespace {

std::string Dollars(unsigned long amount) {
  std::string text = std::to_string(amount);
  text.insert(text.begin(), '$');
  return text;
}

// Sums are held to 4294967295 before the cast to 32 bits: without that, 4294967296 would wrap and
// show as 0.
std::string AmountColumn(unsigned long long amount) {
  // The bulletin's own amount field: "$" and the digits in 7 columns.
  Text field = AmountField(static_cast<uint32_t>(amount > 0xFFFFFFFFul ? 0xFFFFFFFFul : amount));
  return StringOf(field);
}

// Cuts as well as pads, so the result is exactly `width` long and the next column starts in its
// place.
std::string PadTo(const std::string& text, size_t width) {
  return text.size() >= width ? text.substr(0, width) : text + std::string(width - text.size(), ' ');
}

}  // namespace

// The cut comes before the trim, so blanks that the cut leaves at the end go too: "AB  CD" at
// width 4 gives "AB". A text of blanks alone gives an empty string.
std::string ShownText(const std::string& cp437, size_t width) {
  std::string shown = ControlsReplaced(cp437.substr(0, width));
  size_t end = shown.find_last_not_of(' ');
  return end == std::string::npos ? "" : shown.substr(0, end + 1);
}

// The header's extern declarations give these arrays external linkage; a const array defined
// without one would be visible in this file only.
const char kClearScreen[] = "\x1b[2J\x1b[H";

// 24 rows give 23 lines. A length of 2 or less, even zero or negative, gives 1, so a page is never
// empty.
int LinesPerPage(int pageLength) { return pageLength > 2 ? pageLength - 1 : 1; }

const char kMorePrompt[] = "-- More: Enter goes on, Q skips the rest --";
// ReadChoice turns a typed small letter into its capital before it searches a key list, so letters
// in these lists must be capitals.
const char kMoreKeys[] = "\r Q";
// The blanks must cover kMorePrompt, so the two change together. There is no line feed: the next
// bulletin line starts on the row the prompt held.
const char kMoreWiped[] = "\r                                           \r";
const char kColoursReset[] = "\x1b[0m";

std::string Menu(long minutesLeft) {
  return "\r\n"
         "  P  Pledge to a door\r\n"
         "  M  My pledges\r\n"
         "  Q  Quit\r\n"
         "\r\n" +
         std::to_string(minutesLeft) + (minutesLeft == 1 ? " minute" : " minutes") + " left. Your choice (P, M or Q): ";
}
// No '\r' here, so ReadChoice passes over a bare Enter and waits on.
const char kMenuKeys[] = "PMQ";

std::string MenuAnswer(char key) { return std::string(1, key) + "\r\n"; }

// Each slot must be a valid one, counted from 1, as it indexes the table unchecked.
std::string PledgeableDoors(const std::vector<int>& slots, const DoorTable& table) {
  std::string text = "\r\n  Slot  Door that needs pledges\r\n";
  for (int slot : slots) {
    const Text& name = table.Slot[slot - 1].Name;
    std::string number = std::to_string(slot);
    // Right-aligned under "Slot": 12 gets two blanks before it. A number longer than four digits
    // would make the unsigned subtraction wrap.
    text += "  " + std::string(4 - number.size(), ' ') + number + "  " + ShownText(StringOf(name), 40) + "\r\n";
  }
  return text;
}

const char kNoDoorNeedsPledges[] = "\r\nNo door needs pledges just now.\r\n";

// Prompts have no line end, so the answer is typed beside them; Send keeps what follows the last
// '\n', and Warn shows it again under a warning.
const char kSlotPrompt[] = "\r\nSlot of the door (Enter alone goes back): ";

std::string NotPledgeable(const std::string& slot) { return "Slot " + slot + " is not a door that needs pledges.\r\n"; }

std::string AmountPrompt(unsigned largest) {
  return "Amount in whole dollars, 1 to " + std::to_string(largest) + " (Enter alone goes back): ";
}

std::string BadAmount(unsigned largest) {
  return "The amount must be from 1 to " + std::to_string(largest) + " dollars.\r\n";
}

std::string ConfirmPrompt(int slot, const std::string& doorName, unsigned amount) {
  return "Pledge " + Dollars(amount) + " to slot " + std::to_string(slot) + ", " + doorName + "? (Y/N): ";
}

const char kConfirmKeys[] = "YN";

const char kNothingRecorded[] = "Nothing was recorded.\r\n";

std::string DoorChanged(int slot, const std::string& doorName) {
  return "Slot " + std::to_string(slot) + ", " + doorName +
         ", changed while you chose; nothing was recorded. Please look again.\r\n";
}
const char kWaitingForDrive[] = "Another node is recording a pledge; waiting for it to finish...\r\n";
const char kDriveBusy[] = "The pledge drive is busy; please try again later. Nothing was recorded.\r\n";

// `why` is a whole sentence with its full stop and no line end, as the four reasons below are.
std::string CannotRecord(const std::string& why) { return why + " Nothing was recorded.\r\n"; }

const char kDriveUnchangeable[] = "The pledge drive cannot be changed just now; the sysop is told.";
const char kDriveUnchangeableUntold[] = "The pledge drive cannot be changed just now; please tell the sysop.";

std::string NoLongerNeedsPledges(int slot) { return "Slot " + std::to_string(slot) + " no longer needs pledges."; }

std::string CannotHoldMore(int slot) { return "Slot " + std::to_string(slot) + " cannot hold that much more."; }

std::string NoMorePledges(int cap) {
  return "That makes " + std::to_string(cap) + " pledge" + (cap == 1 ? "" : "s") +
         " this call, the most one call takes. Thank you!\r\n";
}

// The colour reset comes last, so that colours set in `row` or `totals` do not run on into the
// texts after them.
std::string Thanks(const std::string& alias, unsigned amount, const std::string& row, const std::string& totals,
                   bool ansi) {
  return "\r\nThank you, " + alias + "! Your pledge of " + Dollars(amount) + " is recorded.\r\n\r\n" + row + "\r\n" +
         totals + "\r\n" + (ansi ? kColoursReset : "");
}

std::string MyPledges(const std::string& alias, const std::vector<LedgerSum>& perDoor, const DoorTable& table) {
  std::string text = "\r\nYour pledges, " + alias + ":\r\n";
  if (perDoor.empty()) return text + "  none on record yet.\r\n";
  text += "  Slot  " + PadTo("Door", 40) + "Pledged   Paid   Owed\r\n";
  for (const LedgerSum& sum : perDoor) {
    int slot = sum.slot;
    if (slot < 1 || slot > kDoorSlots) continue;  // no sum has one: a door table is indexed by it
    const Text& name = table.Slot[slot - 1].Name;
    std::string shown = ShownText(StringOf(name), 40);
    std::string number = std::to_string(slot);
    // ShownText dropped the trailing blanks, so PadTo restores the 40 columns; the amounts then
    // start at column 49, under their headings.
    text += "  " + std::string(4 - number.size(), ' ') + number + "  " + PadTo(shown, 40) + AmountColumn(sum.pledged) +
            AmountColumn(sum.paid) + AmountColumn(sum.Owed()) + "\r\n";
  }
  return text;
}

const char kGoodbye[] = "\r\nThank you for visiting. Back to the board...\r\n";
const char kIdleGoodbye[] = "\r\nNo key for too long: the door closes. Goodbye!\r\n";
const char kTimeUpGoodbye[] = "\r\nYour time on the board is up. Goodbye!\r\n";

// Neither warning carries a line end: Warn puts one on each side.
std::string IdleWarning(int seconds) {
  return "No key for a while: the door closes in " + std::to_string(seconds) + (seconds == 1 ? " second" : " seconds") +
         " unless you press one.";
}

std::string TimeWarning(long minutes) {
  return "Only " + std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes") + " left of your time.";
}

std::string DriveUnreadable(bool sysopTold) {
  // The std::string made first lets + join the pieces; two plain literals cannot be added.
  return std::string("\r\nThe pledge drive cannot be read just now; ") +
         (sysopTold ? "the sysop is told." : "please tell the sysop.") + "\r\n" + kBackToBoard;
}

const char kBackToBoard[] = "Press a key to go back to the board.\r\n";
