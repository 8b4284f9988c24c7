// What the caller sees, as the bytes sent (code page 437, CR LF line ends):
// the bulletin in pages, the menu, the pledge dialogue, the confirmation,
// the door's new row with the totals, the caller's own pledges, the goodbyes.
// Texts only; the session sends them.
#pragma once

#include <string>
#include <vector>

#include "data/door_table.h"
#include "data/ledger.h"

// A code-page-437 text from the drop file or a record as it is shown: control
// characters and DEL as blanks (so no escape sequence reaches a screen),
// trailing blanks dropped, at most `width` characters.
std::string ShownText(const std::string& cp437, size_t width);

// Sent first to an ANSI caller: the screen cleared, the cursor at its top.
// (A caller without ANSI gets nothing: a form feed is a line feed on many
// terminals.)
extern const char kClearScreen[];

// Lines a screen of `pageLength` rows shows between two of the caller's
// keys: every row but the last, which holds the prompt the caller answers.
int LinesPerPage(int pageLength);
extern const char kMorePrompt[];
extern const char kMoreKeys[];  // Enter or blank goes on, Q skips the rest
// Sent after the key that answers the More prompt: the prompt is wiped.
extern const char kMoreWiped[];
// Sent after the bulletin to an ANSI caller: the colours as the terminal had them.
extern const char kColoursReset[];

// The menu, with the caller's time left.
std::string Menu(long minutesLeft);
extern const char kMenuKeys[];     // the menu's choices, as it names them
std::string MenuAnswer(char key);  // the key echoed, and the line ended

// Before the slot is asked: each door a pledge can go to, by its slot.
std::string PledgeableDoors(const std::vector<int>& slots, const DoorTable& table);
extern const char kNoDoorNeedsPledges[];
extern const char kSlotPrompt[];
std::string NotPledgeable(const std::string& slot);
std::string AmountPrompt(unsigned largest);
std::string BadAmount(unsigned largest);
std::string ConfirmPrompt(int slot, const std::string& doorName, unsigned amount);
extern const char kConfirmKeys[];  // yes or no
extern const char kNothingRecorded[];
// The door in the slot is not the one the caller confirmed: renamed, or its
// record changed by an edit, since the caller chose it.
std::string DoorChanged(int slot, const std::string& doorName);
extern const char kWaitingForDrive[];
extern const char kDriveBusy[];
// Why a pledge was not recorded (then "Nothing was recorded."): the drive
// cannot be changed, or the door changed since the caller chose it.
std::string CannotRecord(const std::string& why);
// The drive cannot be changed: the sysop is told, or (when neither the log
// nor standard error took the line) the caller is asked to tell them.
extern const char kDriveUnchangeable[];
extern const char kDriveUnchangeableUntold[];
std::string NoLongerNeedsPledges(int slot);
std::string CannotHoldMore(int slot);
std::string NoMorePledges(int cap);

// After a pledge: the thanks, the door's new row and the new totals lines,
// as the bulletin shows them (rows and totals without their CR LF).
std::string Thanks(const std::string& alias, unsigned amount, const std::string& row, const std::string& totals,
                   bool ansi);

// The caller's own pledges: per door, pledged, paid and owed.
std::string MyPledges(const std::string& alias, const std::vector<LedgerSum>& perDoor, const DoorTable& table);

extern const char kGoodbye[];
extern const char kIdleGoodbye[];
extern const char kTimeUpGoodbye[];
// Warnings, each on a line of its own: the door closes in `seconds` without a
// key; `minutes` are left of the caller's time.
std::string IdleWarning(int seconds);
std::string TimeWarning(long minutes);
// The call ends on it: the caller has a few seconds, or a key, to read it.
// What happened, and whether the sysop is told; never a path or a number.
std::string DriveUnreadable(bool sysopTold);
extern const char kBackToBoard[];
