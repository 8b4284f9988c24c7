// The door's screens as designed, the board's drive they are shown for, the
// drop files boards write and the ledger's lines: the expectations of the
// door's end-to-end tests on every host.
#pragma once

#include <string>
#include <vector>

#include "support/bulletin_text.h"

extern const std::string kGreeting;  // the door's telnet options
extern const std::string kMenuText;
extern const std::string kSlotQuestion;
extern const std::string kAmountQuestion;  // for the default largest pledge
extern const std::string kGoodbyeLine;
extern const std::string kLedgerHeader;

// A bulletin row: the name, the status and the three amounts as written.
std::string Row(const std::string& name, const std::string& status, const std::string& amounts);

// The board's own door (slot 1, registered), one that needs pledges, one
// collecting.
std::vector<TestDoor> BoardDoors();
// Their plain bulletin, slot 2's row and the pledged total as given.
std::vector<std::string> BoardBulletin(const std::string& kingdomRow, const std::string& pledgedTotal);
extern const std::string kKingdomBefore;  // slot 2 before a pledge of $25
extern const std::string kKingdomAfter;   // and after it

// The ledger's lines after its header, each without its time (checked to be
// a UTC time of the ledger's form).
std::vector<std::string> LedgerLines(const std::string& ledger);

bool EndsWith(const std::string& text, const std::string& end);

// DOOR.SYS of 31 lines (`pageLength`, `seconds` left) or of 52 (with `alias`).
std::string DoorSys(const std::string& pageLength, const std::string& seconds, const std::string& alias = "");
