#include "qvldoor/door.h"

#include <iostream>
#include <memory>

#include "bulletin/bulletin_writer.h"
#include "drive/ledger_file.h"
#include "platform/connection.h"
#include "platform/tool_files.h"
#include "qvldoor/pledge.h"
#include "qvldoor/screens.h"
#include "text/cp437_text.h"
#include "text/decimal.h"
#include "text/text_string.h"

namespace {

struct Visit {
  Session& session;
  const DropInfo& caller;
  const DriveFiles& files;
  const DoorOptions& options;
  std::string alias;  // as shown
  std::unique_ptr<DoorTable> table = std::make_unique<DoorTable>();
  ControlRecord control;
  int pledges = 0;  // recorded this call
  bool failed = false;  // a pledge the drive could not take: the call ends with kDriveUnusable
  bool stepFailedAfterAPledge = false;  // a pledge is recorded, but a step after it failed
};

// The drive's directory, the current one, as a message names it.
std::string Here() { return DriveDirectoryName("."); }

// The sysop's line on standard error for a drive that cannot be read: what
// is missing or unreadable where, and what to do.
void TellDriveUnreadable(const DriveFiles& files, int dosError) {
  std::string here = Here();
  bool control = PathExists(files.control), doors = PathExists(files.doors);
  std::string message;
  if (!control && !doors)
    message = here + " holds no pledge drive (no QVL.CTL, no QVL.DAT): give the drive's directory with --drive DIR";
  else if (!control || !doors)
    message = here + " has no " + (control ? "QVL.DAT" : "QVL.CTL") +
              ": the drive is not whole; `qvltool check` in it tells what to do";
  else
    message = "QVL.CTL or QVL.DAT in " + here + " cannot be read (DOS error " + std::to_string(dosError) + ", " +
              DosErrorMeaning(dosError) + "); `qvltool check` in it tells why";
  std::cerr << "qvldoor: " << message << "\n";
}

// The sysop's line for a pledge that the drive could not take.
void TellPledgeFailed(Visit& v, const std::string& cause) {
  v.failed = true;
  std::cerr << "qvldoor: a pledge was not recorded: " << cause << "; the door's user (" << DoorUserName()
            << ") must be able to write the drive directory " << Here()
            << " and QVL.LCK, QVLEDGER.CSV and QVL.DAT in it, each a plain file; `qvltool check` there tells more\n";
}

// A text in pages of the caller's page length, the More prompt between them.
bool ShowPaged(Visit& v, const std::string& text) {
  std::vector<std::string> pages = BulletinPages(text, v.caller.pageLength);
  for (size_t i = 0; i < pages.size(); ++i) {
    if (!Send(v.session, pages[i])) return false;
    if (i + 1 == pages.size()) break;
    if (!Send(v.session, kMorePrompt)) return false;
    char key = ReadChoice(v.session, kMoreKeys);
    if (key == 0 || !Send(v.session, kMoreWiped)) return false;
    if (key == 'Q') break;
  }
  return true;
}

bool ShowBulletin(Visit& v) {
  return ShowPaged(v, BulletinText(*v.table, v.caller.ansi)) && (!v.caller.ansi || Send(v.session, kColoursReset));
}

// The drive cannot be read: the sysop is told, and the call ends once the
// caller has seen why.
void ShowDriveUnreadable(Visit& v, int dosError) {
  TellDriveUnreadable(v.files, dosError);
  if (Send(v.session, DriveUnreadable(dosError))) AwaitKey(v.session, kErrorShownMilliseconds);
}

bool Pledgeable(const Visit& v, int slot) {
  const DoorRecord& door = v.table->Slot[slot - 1];
  return TakesPledges(door) && LargestPledge(door, v.options.largestPledge) > 0;
}

bool ShowMine(Visit& v) {
  // The caller as this call's door entry would name them: their alias is
  // theirs, whatever the ledger holds before.
  LedgerEntry own = DoorPledgeEntry(v.caller.alias, v.caller.realName, v.caller.node, v.caller.userRecord, 1,
                                    DoorRecord{}, 0);
  if (v.caller.userRecord == 0) {
    // A caller a drop file names without a user record (DORINFOx.DEF) is
    // the one their name stands for in the ledger, as the sums take them:
    // the first record to carry it, the ledger read once to learn it.
    LedgerScan claim;
    std::string record;
    claim.visit = [&](const LedgerEntry& e) {
      if (record.empty()) record = RecordCarrying(e, own.alias);
    };
    if (ScanLedgerFile(v.files.ledger, claim).ok() && !record.empty()) own.user = record;
  }
  CallerPick pick = StartCallerPick(own);
  // Scanned, not read whole: only the caller's own entries are kept.
  LedgerScan learn, scan;
  learn.visit = [&](const LedgerEntry& e) { LearnCallerAliases(pick, e); };
  scan.visit = [&](const LedgerEntry& e) { PickCallersEntry(pick, e); };
  // The door names come from the drive: one that cannot be read ends the
  // call as the menu's other choices do, with nothing shown as on record.
  if (int code = LoadDrive(v.control, *v.table)) {
    ShowDriveUnreadable(v, code);
    return false;
  }
  Status scanned = NeedsAliasRead(pick) ? ScanLedgerFile(v.files.ledger, learn) : Done();
  if (scanned.ok()) scanned = ScanLedgerFile(v.files.ledger, scan);
  if (!scanned.ok()) std::cerr << "qvldoor: the caller's pledges cannot be shown: " << scanned.message << "\n";
  return Send(v.session, MyPledges(v.alias, SumsPerDoor(pick.mine), *v.table));
}

// The slot typed, or 0 when the caller goes back (or the session ended).
int AskSlot(Visit& v) {
  for (;;) {
    std::string text;
    if (!Send(v.session, kSlotPrompt) || !ReadField(v.session, 2, true, text) || text.empty()) return 0;
    uint32_t slot = 0;
    if (ParseDecimal(text, kDoorSlots, slot) && slot >= 1 && Pledgeable(v, static_cast<int>(slot)))
      return static_cast<int>(slot);
    if (!Send(v.session, NotPledgeable(text))) return 0;
  }
}

unsigned AskAmount(Visit& v, unsigned largest) {
  for (;;) {
    std::string text;
    if (!Send(v.session, AmountPrompt(largest)) ||
        !ReadField(v.session, std::to_string(largest).size(), true, text) || text.empty())
      return 0;
    uint32_t amount = 0;
    if (ParseDecimal(text, largest, amount) && amount >= 1) return amount;
    if (!Send(v.session, BadAmount(largest))) return 0;
  }
}

bool Pledge(Visit& v) {
  if (v.pledges >= v.options.pledgesPerCall) return Send(v.session, NoMorePledges(v.options.pledgesPerCall));
  if (int code = LoadDrive(v.control, *v.table)) {
    ShowDriveUnreadable(v, code);
    return false;
  }
  std::vector<int> slots;
  for (int slot = 1; slot <= kDoorSlots; ++slot)
    if (Pledgeable(v, slot)) slots.push_back(slot);
  if (slots.empty()) return Send(v.session, kNoDoorNeedsPledges);
  if (!ShowPaged(v, PledgeableDoors(slots, *v.table))) return false;
  int slot = AskSlot(v);
  if (slot == 0) return v.session.ended == SessionEnd::None;
  const DoorRecord& door = v.table->Slot[slot - 1];
  unsigned amount = AskAmount(v, LargestPledge(door, v.options.largestPledge));
  if (amount == 0) return v.session.ended == SessionEnd::None;
  std::string name = ShownText(StringOf(door.Name), 40);
  if (!Send(v.session, ConfirmPrompt(slot, name, amount))) return false;
  char answer = ReadChoice(v.session, kConfirmKeys);
  if (answer == 0 || !Send(v.session, MenuAnswer(answer))) return false;
  if (answer == 'N') return Send(v.session, kNothingRecorded);

  // Nothing of the caller's reaches the drive until here, after "yes".
  // The lock, and the repairs after a killed edit, as every edit of the drive
  // begins; the caller is told when another edit keeps the drive.
  FileLock lock;
  EditWaits waits;
  waits.waiting = [&v] { return Send(v.session, kWaitingForDrive); };
  EditBegun begun = BeginEdit(v.files, v.options.lockWaitSeconds, lock, waits);
  if (begun.start == EditStart::Abandoned) return false;
  if (begun.start == EditStart::Busy) return Send(v.session, kDriveBusy);
  if (!begun.ready()) {
    ReleaseLock(lock);
    TellPledgeFailed(v, begun.start == EditStart::LockFailed ? "cannot take the drive's lock " +
                                                                   AbsolutePath(v.files.lock) + ": " +
                                                                   begun.status.message
                                                             : begun.status.message);
    return Send(v.session, CannotRecord(kDriveUnchangeable));
  }
  if (!begun.note.empty()) std::cerr << "qvldoor: " << begun.note << "\n";
  LedgerEntry entry = DoorPledgeEntry(v.caller.alias, v.caller.realName, v.caller.node, v.caller.userRecord, slot,
                                      door, amount);
  auto recorded = std::make_unique<DoorTable>();
  PledgeRecord record = RecordPledge(v.files, entry, *recorded);
  ReleaseLock(lock);
  if (!record.recorded) {
    if (!record.sysop.ok()) TellPledgeFailed(v, record.sysop.message);
    return Send(v.session, CannotRecord(record.why));
  }
  ++v.pledges;
  // The pledge stands: the caller is thanked, and the sysop told what failed after it.
  if (!record.sysop.ok()) {
    std::cerr << "qvldoor: a pledge of $" << amount << " to slot " << slot << " is recorded, but a step after it "
              << "failed: " << record.sysop.message << "; the caller was thanked: do not enter it again\n";
    v.stepFailedAfterAPledge = true;
  }
  if (record.bulletinError != 0)
    std::cerr << "qvldoor: a pledge is recorded, but the bulletins could not be written again (DOS error "
              << record.bulletinError << "); `qvltool check` tells why, and quovalen's next run writes them\n";
  // The row and totals as recorded: no read of the drive stands between the
  // pledge and its thanks.
  *v.table = *recorded;
  AnsiEncoder encoder;
  InitAnsiEncoder(encoder);
  encoder.ColourOutput = v.caller.ansi ? 1 : 0;
  ColumnTotals ignored;
  Text row;
  DoorRow(row, v.table->Slot[slot - 1], encoder, ignored);
  Text totals = TotalsLine(TotalsOf(*v.table), encoder);
  return Send(v.session, Thanks(v.alias, amount, StringOf(row), StringOf(totals), v.caller.ansi));
}

// The bulletin, then the menu until the caller goes; an exit code.
int RunMenu(Visit& v) {
  Session& session = v.session;
  // A caller with no time left is told so before anything else.
  if (v.caller.secondsLeft <= 0) {
    Send(session, kTimeUpGoodbye);
    return kSessionOver;
  }
  if (int code = LoadDrive(v.control, *v.table)) {
    ShowDriveUnreadable(v, code);
    return kDriveUnusable;
  }
  int over = kSessionOver;
  if (!ShowBulletin(v)) return over;
  for (;;) {
    over = v.failed ? kDriveUnusable : kSessionOver;
    if (!Send(session, kMenu)) return over;
    char choice = ReadChoice(session, kMenuKeys);
    if (choice == 0 || !Send(session, MenuAnswer(choice))) return over;
    bool going = true;
    if (choice == 'Q') {
      Send(session, kGoodbye);
      return over;
    } else if (choice == 'M') {
      going = ShowMine(v);
    } else {
      going = Pledge(v);
    }
    if (!going) return session.ended == SessionEnd::None || v.failed ? kDriveUnusable : kSessionOver;
  }
}

}  // namespace

std::string DriveDirectoryName(const std::string& dir) {
  std::string name = AbsolutePath(dir);
  if (name.size() > 2 && name.back() == '.' && (name[name.size() - 2] == '/' || name[name.size() - 2] == '\\'))
    name.resize(name.size() - 2);
  return name;
}

int RunVisit(Session& session, const DropInfo& caller, const DriveFiles& files, const DoorOptions& options) {
  Visit v{session, caller, files, options, ShownText(caller.alias, 40), std::make_unique<DoorTable>(), {}, 0, false, false};
  int code = RunMenu(v);
  return v.stepFailedAfterAPledge ? kPledgeStepFailed : code;
}
