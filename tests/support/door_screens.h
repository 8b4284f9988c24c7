// The door's screens as designed, written by hand, and the drive its calls
// are made on: what every test of a whole call compares the caller's side
// and the drive's files with, whichever client makes the call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/drive.h"

// What the door asks for at connect: WILL ECHO, WILL SUPPRESS-GO-AHEAD, DO
// SUPPRESS-GO-AHEAD.
extern const std::string kGreeting;
// The menu with 60 minutes left (the drop files' time in most calls), and
// with `minutes` left.
extern const std::string kMenuText;
std::string MenuText(long minutes);
// The menu's lines before its prompt (the first ends the line before it),
// after `lines`; and its prompt with 60 minutes left.
std::vector<std::string> WithMenu(std::vector<std::string> lines);
extern const std::string kMenuPrompt;
// What an ANSI caller is sent first: the screen cleared, the cursor home.
extern const std::string kClearScreen;
extern const std::string kSlotQuestion;
extern const std::string kAmountQuestion;
extern const std::string kGoodbyeLine;
// Before the slot is asked on BoardDoors()'s drive: the one door that needs pledges.
extern const std::string kBoardSlotList;
extern const std::string kMorePrompt;
extern const std::string kLedgerHeader;

// A door's row of the plain bulletin.
std::string Row(const std::string& name, const std::string& status, const std::string& amounts);

// The board's own door (slot 1, registered), one that needs pledges, one
// collecting.
std::vector<TestDoor> BoardDoors();
// The plain bulletin of BoardDoors(), with Kingdom of Ash's row and the
// pledged total as they stand.
std::vector<std::string> BoardBulletin(const std::string& kingdomRow, const std::string& pledgedTotal);
extern const std::string kKingdomBefore;
extern const std::string kKingdomAfter;

// BoardDoors() and 16 doors on evaluation, free (cost 0): a bulletin longer
// than a page of 24 lines, with the same totals; and its plain bulletin.
std::vector<TestDoor> LongBoardDoors();
std::vector<std::string> LongBoardBulletin(const std::string& kingdomRow, const std::string& pledgedTotal);

// Bulletin lines as a caller without ANSI sees them: 7-bit, the rules drawn
// with '-' where the file has code page 437's 0xC4.
std::vector<std::string> AsciiScreen(std::vector<std::string> lines);

// Bulletin lines with each rule byte (code page 437's 0xC4) as `rule`: the
// bytes of a UTF-8 caller ("\xE2\x94\x80", U+2500) or a 7-bit one ("-").
std::vector<std::string> WithRule(std::vector<std::string> lines, const std::string& rule);

// The bulletin's lines as the door pages them: `perPage` lines, the More
// prompt, wiped when the caller goes on, the next page.
std::string Paged(const std::vector<std::string>& lines, size_t perPage);

// A caller's keys from the menu: a pledge of $5 (or $25) to slot 2, yes,
// then quit.
extern const std::string kKeysPledge5AndQuit;
extern const std::string kKeysPledge25AndQuit;
// P from the menu, then every form of escape sequence a terminal sends, each
// with digits that would go into the field, then 2 and Enter at the slot:
// slot 2 chosen where every sequence is dropped whole.
extern const std::string kKeysSequencesInTheSlot;
// The confirmation of those pledges to Kingdom of Ash, answered yes.
extern const std::string kConfirm5Yes;
extern const std::string kConfirm25Yes;
// A pledge of $5 to Kingdom of Ash on BoardDoors()'s drive, from the menu
// answer to the confirmation answered; and the whole of it, to the new
// totals, with the thanks of `alias`.
extern const std::string kAskedFor5;
std::string PledgeOf5(const std::string& alias);

// A pledge the drive could not take, as the caller is told.
extern const std::string kCannotRecordLine;
// The line the door waits at after a screen that ends the call.
extern const std::string kPressAKeyLine;

// "My pledges" for `alias` after the menu's M: the heading, the columns and
// `rows`; and Kingdom of Ash's row, its amounts as the columns show them.
std::string MyPledges(const std::string& alias, const std::string& rows);
std::string KingdomPledges(const std::string& amounts);

// Janey's pledge of $25 to Kingdom of Ash from the menu of BoardDoors()'s
// drive, from the menu answer to the new totals; and the ledger line it makes
// (without its time).
extern const std::string kPledgeOf25;
extern const std::string kLedgerLineOf25;
// The totals line after that pledge.
extern const std::string kTotalsAfter25;

// The ledger's lines after its header, each without its time (checked to be
// a UTC time of the ledger's form).
std::vector<std::string> LedgerLines(const std::string& ledger);

bool EndsWith(const std::string& text, const std::string& end);

// DOOR.SYS of 31 lines (`pageLength`, `seconds` left) or of 52 (with `alias`).
std::string DoorSys(const std::string& pageLength, const std::string& seconds, const std::string& alias = "");

// The standard control file and BoardDoors() in a scratch directory.
class DoorCallTest : public DriveTest {
 protected:
  void SetUp() override;
  // The slot's pledged amount in QVL.DAT.
  uint16_t Pledged(int slot) const;
  std::string Ledger() const;
};
