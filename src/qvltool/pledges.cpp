/*
 * Sums a drive's ledger per door and per caller and prints the sums as a table or as CSV, along
 * with the amounts that differ from the door file. Pledges reads the door file, then scans the
 * ledger once, a callback adding entries to running sums. The rows made from those sums feed the
 * formatters and DoorsAgainstLedger alike. With CSV the differences become warnings, so that the
 * printed document holds nothing but rows.
 */
#include "qvltool/pledges.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>
#include <memory>
#include <map>
#include <set>
#include <tuple>

#include "data/door_table.h"
#include "drive/drive_files.h"
#include "drive/ledger_file.h"
#include "qvltool/command.h"
#include "text/counted.h"
#include "text/text_string.h"

namespace {

// Columns counted in characters, not bytes: names are UTF-8.
size_t Width(const std::string& utf8) {
  size_t n = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are passed over, so a two-byte "é" (C3 A9)
  // counts as one.
  for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

// A text that fills or exceeds the width is kept whole and gets one blank, so it may push its row
// to the right but never runs into the next column.
std::string Left(const std::string& text, size_t width) {
  size_t w = Width(text);
  return w >= width ? text + " " : text + std::string(width - w, ' ');
}

// The dollar sign counts towards the width: 25 in 9 columns is six blanks and "$25". From
// $10000000 on, which fills all 9, a blank goes in front to keep it apart from its neighbour.
std::string Right(unsigned long long amount, size_t width) {
  std::string text = std::to_string(amount);
  text.insert(text.begin(), '$');
  return text.size() >= width ? " " + text : std::string(width - text.size(), ' ') + text;
}

// (Inserted, not added to "$": GCC 12 warns wrongly of the concatenation.)
std::string Dollars(unsigned long long amount) {
  std::string text = std::to_string(amount);
  text.insert(text.begin(), '$');
  return text;
}

// The three widths of 9 match the headings "  pledged", "     paid" and "     owed" in
// PledgesTable; change them together.
std::string Amounts(const LedgerSum& sum) { return Right(sum.pledged, 9) + Right(sum.paid, 9) + Right(sum.Owed(), 9); }

}  // namespace

std::string PledgesTable(const std::vector<LedgerSum>& doors, const std::vector<LedgerSum>& callers) {
  if (doors.empty()) return "no pledges or payments in the ledger yet\n";
  std::string text = "Per door:\nslot  " + Left("door", 40) + "  pledged     paid     owed\n";
  // The slot is set right in 4 columns; std::min keeps the unsigned subtraction from wrapping
  // round if a key is ever longer.
  for (const LedgerSum& d : doors)
    text +=
        std::string(4 - std::min<size_t>(4, d.key.size()), ' ') + d.key + "  " + Left(d.name, 40) + Amounts(d) + "\n";
  // 46 is the 4 of the slot, 2 blanks and the 40 of the door's name, so the amounts of both tables
  // stand in the same columns.
  text += "\nPer caller:\n" + Left("caller", 46) + "  pledged     paid     owed\n";
  for (const LedgerSum& c : callers) text += Left(c.key, 46) + Amounts(c) + "\n";
  return text;
}

std::string PledgesCsv(const std::vector<LedgerSum>& doors, const std::vector<LedgerSum>& callers) {
  // The three leading bytes are the UTF-8 byte order mark, by which spreadsheets know the
  // encoding. A hex escape takes in every hex digit that follows, so a first heading starting with
  // a digit or a to f would need the literal split.
  std::string text = "\xEF\xBB\xBFper,slot,name,pledged,paid,owed\r\n";
  auto line = [&text](const char* per, const std::string& slot, const std::string& name, const LedgerSum& s) {
    text += std::string(per) + "," + slot + "," + EncodeCsvField(name) + "," + std::to_string(s.pledged) + "," +
            std::to_string(s.paid) + "," + std::to_string(s.Owed()) + "\r\n";
  };
  for (const LedgerSum& d : doors) line("door", d.key, d.name, d);
  for (const LedgerSum& c : callers) line("caller", "", c.key, c);
  return text;
}

std::vector<std::string> DoorsAgainstLedger(const std::string& doors, const std::vector<LedgerSum>& doorSums) {
  std::map<int, LedgerSum> ledger;
  for (const LedgerSum& sum : doorSums) ledger[sum.slot] = sum;
  int records = std::min(DoorRecordsIn(doors.size()), kDoorSlots);
  std::set<int> slots;
  for (int slot = 1; slot <= records; ++slot) slots.insert(slot);
  // Slots found on either side are compared, in ascending order, so an entry for a slot the door
  // file does not reach still shows up.
  for (const auto& [slot, sum] : ledger) slots.insert(slot);
  std::vector<std::string> lines;
  for (int slot : slots) {
    // Left zeroed for a slot past the file's records: a ledger sum of $50 there is reported as $50
    // less in QVL.DAT.
    DoorRecord door{};
    if (slot <= records)
      DecodeDoor(reinterpret_cast<const unsigned char*>(doors.data()) + DoorRecordOffset(slot), door);
    // For a slot without ledger entries the lookup adds a default sum, so the stored amounts are
    // still compared.
    const LedgerSum& sum = ledger[slot];
    Text name = TrimRight(door.Name, kBlank);
    std::string shown = name.len > 0       ? LedgerText(StringOf(name))
                        : sum.name.empty() ? std::string("no name")
                                           : sum.name;
    for (auto [what, stored, summed] :
         {std::tuple{"pledged", door.Pledged, sum.pledged}, std::tuple{"paid", door.Paid, sum.paid}}) {
      if (stored == summed) continue;
      std::string line = "slot " + std::to_string(slot) + " (" + shown + "): " + what + " " + Dollars(stored) +
                         " in QVL.DAT, " + Dollars(summed) + " in the ledger: ";
      // The smaller amount is taken from the larger in both branches, so the difference cannot go
      // below zero: 75 stored against 50 summed gives "$25 more".
      if (stored > summed) {
        line += Dollars(stored - summed) +
                " more in QVL.DAT, as amounts entered without --from (and those set with `qvltool set` or `build`) "
                "are in QVL.DAT only";
      } else {
        line += Dollars(summed - stored) +
                " less in QVL.DAT, lowered there after the ledger's entries (by `qvltool set` or `build`)";
      }
      lines.push_back(line);
    }
  }
  return lines;
}

// Trimmed after the control characters have become blanks, so a tab or line end around the name
// goes too, while blanks inside it stay. For " Ann " first is 1 and last is 3, which gives 3
// characters.
std::string SysopName(const std::string& name) {
  std::string shown = ControlsReplaced(name);
  size_t first = shown.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return shown.substr(first, shown.find_last_not_of(' ') - first + 1);
}

Outcome Pledges(const DriveAtHand& at, bool csv) {
  // The ledger and QVL.DAT of one edit: the set-up's shared lock is held.
  const DriveFiles& files = at.files;
  std::string doorBytes;
  uint64_t size = 0;
  Status status = ReadDriveFile(files.doors, kDoorFileReadSize, doorBytes, size);
  if (!status.ok()) return Fail(status);
  // Summed as it is read: the memory grows with the ledger's distinct callers
  // (a sum for each), never with its length.
  LedgerSums sums;
  unsigned long long pending = 0;
  std::vector<std::string> pendingNotes;
  LedgerScan scan;
  scan.visit = [&](const LedgerEntry& e) {
    AddToSums(sums, e);
    // The count goes up for every pending entry, but notes stop at the limit, so a long run of
    // them cannot fill the memory.
    if (e.state == LedgerState::Pending && ++pending <= kNamedLedgerProblems)
      pendingNotes.push_back(files.ledger + ": a " + (e.kind == LedgerKind::Pledge ? "pledge" : "payment") + " of $" +
                             std::to_string(e.amount) + " to slot " + std::to_string(e.slot) +
                             " is pending (its edit was stopped); the next edit of the drive settles it; it is not "
                             "counted");
  };
  status = ScanLedgerFile(files.ledger, scan);
  if (!status.ok()) return Fail(status);
  for (const std::string& problem : scan.problems) Warn(files.ledger + ": " + problem + "; it is not counted");
  if (scan.cutShort) Warn(files.ledger + ": " + kCutShortLine);
  // Held back until the scan has succeeded; if it fails, the command ends with that error alone.
  for (const std::string& note : pendingNotes) Warn(note);
  if (pending > kNamedLedgerProblems)
    Warn(files.ledger + ": and " +
         Counted(pending - kNamedLedgerProblems, "more pending entry", "more pending entries"));
  std::vector<LedgerSum> doors = DoorSums(sums), callers = CallerSums(sums);
  std::vector<std::string> differences = DoorsAgainstLedger(doorBytes, doors);
  if (csv) {
    for (const std::string& d : differences) Warn(d);
    std::cout << PledgesCsv(doors, callers);
  } else {
    std::cout << PledgesTable(doors, callers);
    if (!differences.empty()) {
      std::cout << "\nQVL.DAT differs from the ledger (the bulletin shows QVL.DAT):\n";
      for (const std::string& d : differences) std::cout << d << "\n";
    }
  }
  return StandardOutputWritten();
}

// The flag is shared because CLI11 sets it, and the body reads it, only after this function has
// returned.
Run DefinePledges(CLI::App& c, DriveArguments& drive) {
  auto csv = std::make_shared<bool>(false);
  DirArgument(c, drive.dir);
  c.add_flag("--csv", *csv, "as CSV for a spreadsheet");
  return {DirectoryGiven(drive), {}, [csv](DriveAtHand& at) { return Pledges(at, *csv); }};
}
