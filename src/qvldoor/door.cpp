#include "qvldoor/door.h"

#include <memory>

#include "bulletin/bulletin_writer.h"
#include "drive/edit.h"
#include "drive/ledger_file.h"
#include "platform/connection.h"
#include "platform/door_host.h"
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
  SysopLog& log;
  std::string alias;  // as shown
  std::unique_ptr<DoorTable> table = std::make_unique<DoorTable>();
  ControlRecord control;
  int pledges = 0;                      // recorded this call
  bool failed = false;                  // a pledge the drive could not take: the call ends with kDriveUnusable
  bool stepFailedAfterAPledge = false;  // a pledge is recorded, but a step after it failed
};

// The drive's directory, the current one, as a message names it.
std::string Here() { return DriveDirectoryName("."); }

// The sysop's line for a pledge that the drive could not take.
bool TellPledgeFailed(Visit& v, const std::string& cause) {
  v.failed = true;
  return TellSysop(v.log, "a pledge was not recorded: " + cause + "; the door's user (" + DoorUserName() +
                              ") must be able to write the drive directory " + Here() +
                              " and QVL.LCK, QVLEDGER.CSV and QVL.DAT in it, each a plain file; `qvltool check` "
                              "there tells more");
}

// How a text is paged.
enum class Paging {
  Whole,      // the More prompt's Q goes on as Enter does (a menu, a prompt)
  Skippable,  // Q skips the rest (the bulletin)
  Choosing,   // Q skips the rest, and a digit goes to the slot prompt after it (the list of doors)
};

// `text` sent so that no row of it leaves the screen before the caller has
// seen it: counted with every line the door wrote since the caller's last
// key, the More prompt between pages of the caller's page length. False when
// the session ended; `skipped` says the caller skipped the rest.
bool Show(Visit& v, const std::string& text, Paging paging, bool& skipped) {
  skipped = false;
  int perPage = LinesPerPage(v.caller.pageLength);
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    if (text[end - 1] == '\n' && v.session.lineEnds >= perPage) {
      std::string keys = kMoreKeys;
      if (paging == Paging::Choosing) keys += "0123456789";
      if (!Send(v.session, kMorePrompt)) return false;
      char key = ReadChoice(v.session, keys);
      if (key == 0 || !Send(v.session, kMoreWiped)) return false;
      if (key >= '0' && key <= '9') {
        // A field's first key: the Enter after it is the field's.
        v.session.afterHotKey = false;
        v.session.heldKey = key;
      }
      if (paging != Paging::Whole && key != '\r' && key != ' ') {
        skipped = true;
        return true;
      }
    }
    if (!Send(v.session, text.substr(at, end - at))) return false;
    at = end;
  }
  return true;
}

// Every screen but the echoes of keys goes through here.
bool Say(Visit& v, const std::string& text) {
  bool skipped = false;
  return Show(v, text, Paging::Whole, skipped);
}

bool ShowBulletin(Visit& v) {
  bool skipped = false;
  return Show(v, BulletinText(*v.table, v.caller.ansi), Paging::Skippable, skipped) &&
         (!v.caller.ansi || Send(v.session, kColoursReset));
}

// The sysop's line for a drive that cannot be read: what is missing or
// unreadable where (or readable but not writable by the door's user), and
// what to do.
bool TellDriveUnreadable(Visit& v, RunStatus failed) {
  std::string here = Here();
  bool control = PathExists(v.files.control), doors = PathExists(v.files.doors);
  std::string message;
  // Readable but not writable by the door's user: quovalen's loader, which
  // the door reads them with, opens them to write.
  std::vector<std::string> unwritable;
  for (const std::string& file : {v.files.control, v.files.doors})
    if (MayRead(file) && !MayWrite(file)) unwritable.push_back(file);
  if (!control && !doors) {
    message = here + " holds no pledge drive (no QVL.CTL, no QVL.DAT): give the drive's directory with --drive DIR";
  } else if (!control || !doors) {
    message = here + " has no " + (control ? "QVL.DAT" : "QVL.CTL") +
              ": the drive is not whole; `qvltool check` in it tells what to do";
  } else if (!unwritable.empty()) {
    std::string user = DoorUserName();
    std::string names, paths;
    for (const std::string& file : unwritable) {
      std::string name = file == v.files.control ? "QVL.CTL" : "QVL.DAT";
      if (!names.empty()) names += " and ";
      names += name;
      if (!paths.empty()) paths += " ";
      paths += JoinPath(here, name);
    }
    bool both = unwritable.size() > 1;
    message = names + " in " + here + " can be read but not written" + " by the door's user, " + user + ", who opens " +
              (both ? "them" : "it") + " to write as quovalen does: " + LetUserWrite(user, here, paths);
  } else {
    // The run's site tells which of the two its loader stopped on.
    bool atControl = failed.site == CheckSite::ControlOpen || failed.site == CheckSite::ControlRead ||
                     failed.site == CheckSite::ControlClose;
    message = std::string(atControl ? "QVL.CTL" : "QVL.DAT") + " in " + here + " cannot be read (DOS error " +
              std::to_string(failed.code) + ", " + DosErrorMeaning(failed.code) + "); `qvltool check` in it tells why";
  }
  return TellSysop(v.log, message);
}

// The drive cannot be read: the sysop is told, and the call ends once the
// caller has seen why.
void ShowDriveUnreadable(Visit& v, RunStatus failed) {
  bool told = TellDriveUnreadable(v, failed);
  if (Say(v, DriveUnreadable(told))) AwaitKey(v.session, kErrorShownMilliseconds);
}

bool Pledgeable(const Visit& v, int slot) {
  const DoorRecord& door = v.table->Slot[slot - 1];
  return TakesPledges(door) && LargestPledge(door, v.options.largestPledge) > 0;
}

bool ShowMine(Visit& v) {
  // The caller as this call's door entry would name them: their alias is
  // theirs, whatever the ledger holds before.
  LedgerEntry own =
      DoorPledgeEntry(v.caller.alias, v.caller.realName, v.caller.node, v.caller.userRecord, 1, DoorRecord{}, 0);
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
  if (RunStatus loaded = LoadDrive(v.control, *v.table); !loaded.ok()) {
    ShowDriveUnreadable(v, loaded);
    return false;
  }
  Status scanned = NeedsAliasRead(pick) ? ScanLedgerFile(v.files.ledger, learn) : Done();
  if (scanned.ok()) scanned = ScanLedgerFile(v.files.ledger, scan);
  if (!scanned.ok()) TellSysop(v.log, "the caller's pledges cannot be shown: " + scanned.message);
  bool skipped = false;
  return Show(v, MyPledges(v.alias, SumsPerDoor(pick.mine), *v.table), Paging::Skippable, skipped);
}

// The slot typed, or 0 when the caller goes back (or the session ended).
int AskSlot(Visit& v) {
  for (;;) {
    std::string text;
    if (!Say(v, kSlotPrompt) || !ReadField(v.session, 2, true, text) || text.empty()) return 0;
    uint32_t slot = 0;
    if (ParseDecimal(text, kDoorSlots, slot) && slot >= 1 && Pledgeable(v, static_cast<int>(slot)))
      return static_cast<int>(slot);
    if (!Say(v, NotPledgeable(text))) return 0;
  }
}

unsigned AskAmount(Visit& v, unsigned largest) {
  for (;;) {
    std::string text;
    if (!Say(v, AmountPrompt(largest)) || !ReadField(v.session, std::to_string(largest).size(), true, text) ||
        text.empty())
      return 0;
    uint32_t amount = 0;
    if (ParseDecimal(text, largest, amount) && amount >= 1) return amount;
    if (!Say(v, BadAmount(largest))) return 0;
  }
}

bool Pledge(Visit& v) {
  if (v.pledges >= v.options.pledgesPerCall) return Say(v, NoMorePledges(v.options.pledgesPerCall));
  if (RunStatus loaded = LoadDrive(v.control, *v.table); !loaded.ok()) {
    ShowDriveUnreadable(v, loaded);
    return false;
  }
  std::vector<int> slots;
  for (int slot = 1; slot <= kDoorSlots; ++slot)
    if (Pledgeable(v, slot)) slots.push_back(slot);
  if (slots.empty()) return Say(v, kNoDoorNeedsPledges);
  bool skipped = false;
  if (!Show(v, PledgeableDoors(slots, *v.table), Paging::Choosing, skipped)) return false;
  int slot = AskSlot(v);
  if (slot == 0) return v.session.ended == SessionEnd::None;
  // The door as the caller confirms it: the one the pledge must still be for.
  const DoorRecord door = v.table->Slot[slot - 1];
  unsigned amount = AskAmount(v, LargestPledge(door, v.options.largestPledge));
  if (amount == 0) return v.session.ended == SessionEnd::None;
  std::string name = ShownText(StringOf(door.Name), 40);
  if (!Say(v, ConfirmPrompt(slot, name, amount))) return false;
  char answer = ReadChoice(v.session, kConfirmKeys);
  if (answer == 0 || !Send(v.session, MenuAnswer(answer))) return false;
  if (answer == 'N') return Say(v, kNothingRecorded);

  // Nothing of the caller's reaches the drive until here, after "yes".
  // The lock, and the repairs after a killed edit, as every edit of the drive
  // begins; the caller is told when another edit keeps the drive.
  FileLock lock;
  EditWaits waits;
  waits.waiting = [&v] { return Say(v, kWaitingForDrive); };
  std::string note;
  Status begun = BeginEdit(v.files, v.options.lockWaitSeconds, lock, note, waits);
  if (begun.IsAbandoned()) return false;
  if (begun.IsBusy()) return Say(v, kDriveBusy);
  if (!begun.ok()) {
    ReleaseLock(lock);
    bool told = TellPledgeFailed(
        v, begun.IsUnrepaired() ? begun.message
                                : "cannot take the drive's lock " + AbsolutePath(v.files.lock) + ": " + begun.message);
    return Say(v, CannotRecord(told ? kDriveUnchangeable : kDriveUnchangeableUntold));
  }
  // A door renamed or edited since it was shown is not pledged to under
  // the name the caller said yes to.
  if (DoorChangedSince(v.files, slot, door)) {
    ReleaseLock(lock);
    return Say(v, DoorChanged(slot, name));
  }
  if (!note.empty()) TellSysop(v.log, note);
  LedgerEntry entry =
      DoorPledgeEntry(v.caller.alias, v.caller.realName, v.caller.node, v.caller.userRecord, slot, door, amount);
  auto recorded = std::make_unique<DoorTable>();
  PledgeRecord record = RecordPledge(v.files, entry, *recorded);
  ReleaseLock(lock);
  if (!record.recorded) {
    std::string why = record.why;
    if (!record.sysop.ok() && !TellPledgeFailed(v, record.sysop.message) && why == kDriveUnchangeable)
      why = kDriveUnchangeableUntold;
    return Say(v, CannotRecord(why));
  }
  ++v.pledges;
  const DoorRecord& now = recorded->Slot[slot - 1];
  LogCall(v.log, SysopText(v.caller.alias) + " (user " + std::to_string(v.caller.userRecord) + ") pledged $" +
                     std::to_string(amount) + " to slot " + std::to_string(slot) + ", " +
                     SysopText(StringOf(now.Name)) + ": $" + std::to_string(now.Pledged) + " of $" +
                     std::to_string(now.Cost) + " pledged now");
  // The pledge stands: the caller is thanked, and the sysop told what failed after it.
  if (!record.sysop.ok()) {
    TellSysop(v.log, "a pledge of $" + std::to_string(amount) + " to slot " + std::to_string(slot) +
                         " is recorded, but a step after it failed: " + record.sysop.message +
                         "; the caller was thanked: do not enter it again");
    v.stepFailedAfterAPledge = true;
  }
  if (!record.bulletins.ok())
    TellSysop(v.log, "a pledge is recorded, but the bulletins could not be written again (DOS error " +
                         std::to_string(record.bulletins.code) +
                         "); `qvltool check` tells why, and quovalen's next run writes them");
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
  return Say(v, Thanks(v.alias, amount, StringOf(row), StringOf(totals), v.caller.ansi));
}

// The bulletin, then the menu until the caller goes; an exit code.
int RunMenu(Visit& v) {
  Session& session = v.session;
  if (v.caller.ansi && !Send(session, kClearScreen)) return kSessionOver;
  // A caller with no time left is told so before anything else.
  if (v.caller.secondsLeft <= 0) {
    Say(v, kTimeUpGoodbye);
    return kSessionOver;
  }
  if (RunStatus loaded = LoadDrive(v.control, *v.table); !loaded.ok()) {
    ShowDriveUnreadable(v, loaded);
    return kDriveUnusable;
  }
  int over = kSessionOver;
  if (!ShowBulletin(v)) return over;
  for (;;) {
    over = v.failed ? kDriveUnusable : kSessionOver;
    if (!Say(v, Menu(MinutesLeft(session)))) return over;
    char choice = ReadChoice(session, kMenuKeys);
    if (choice == 0 || !Send(session, MenuAnswer(choice))) return over;
    bool going = true;
    if (choice == 'Q') {
      Say(v, kGoodbye);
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

int RunVisit(Session& session, const DropInfo& caller, const DriveFiles& files, const DoorOptions& options,
             SysopLog& log) {
  Visit v{session, caller, files, options, log, ShownText(caller.alias, 40), std::make_unique<DoorTable>(),
          {},      0,      false, false};
  int code = RunMenu(v);
  return v.stepFailedAfterAPledge ? kPledgeStepFailed : code;
}

void ShowDriveUnusable(Session& session, bool ansi, bool sysopTold) {
  if (ansi && !Send(session, kClearScreen)) return;
  if (Send(session, DriveUnreadable(sysopTold))) AwaitKey(session, kErrorShownMilliseconds);
}
