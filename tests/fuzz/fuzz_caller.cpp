// Any bytes as what a caller or a board gives the door: a drop file (in each
// layout), the bytes of a connection, a ledger. The drop file parses or is refused with a
// message that shows no control byte; the keys hold no telnet command and the
// fields stay bounded and printable; a ledger's fields come back as stored,
// its entries keep every field's rule, and what reads it (the scan, the sums,
// the caller's screen, settlement's cut) holds to them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/door_table.h"
#include "data/ledger.h"
#include "drive/ledger_file.h"
#include "fuzz_checks.h"
#include "qvldoor/drop_file.h"
#include "qvldoor/line_input.h"
#include "qvldoor/screens.h"
#include "qvldoor/telnet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  // As each layout that a name chooses, and as the others by their content.
  for (const char* name : {"DOOR32.SYS", "DORINFO1.DEF", "dorinfoz.def", "CHAIN.TXT", "SFDOORS.DAT", "CALLINFO.BBS"}) {
    DropInfo info;
    std::string error = ParseDropFile(bytes, info, name).message;
    for (char c : error) Require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "control byte in a message");
    if (error.empty()) {
      Require(!info.alias.empty() && !info.realName.empty(), "a caller without a name");
      Require(info.alias.size() <= kLongestDropLine && info.realName.size() <= kLongestDropLine, "a name too long");
      Require(info.pageLength >= 5 && info.pageLength <= 255, "a page length out of range");
      Require(info.secondsLeft >= 0 && info.secondsLeft <= kLongestCallSeconds, "a time left beyond a day");
      Require(info.node >= 0 && info.node <= 9999 && info.userRecord >= 0, "a node or user record out of range");
    }
  }

  TelnetFilter filter;
  filter.telnet = true;
  std::string keys;
  FilterInput(filter, data, size, keys);
  Require(keys.size() <= size, "more keys than bytes");
  for (bool digits : {true, false}) {
    LineInput line;
    line.limit = 5;
    line.digitsOnly = digits;
    std::string echo;
    for (char key : keys) {
      if (FeedLine(line, static_cast<unsigned char>(key), echo) == LineEvent::Entered) {
        line.text.clear();
        line.keys = KeyReader{};
      }
      Require(line.text.size() <= line.limit, "a field past its limit");
      for (char c : line.text)
        Require(digits ? c >= '0' && c <= '9' : c >= 0x20 && c <= 0x7E, "a key that is not typing in a field");
    }
  }

  // Whatever a caller sends, no key is part of an escape sequence.
  for (bool utf8 : {false, true}) {
    KeyReader reader;
    reader.utf8 = utf8;
    for (size_t i = 0; i < size; ++i) {
      int key = TakeKey(reader, data[i]);
      Require(key != 0x1B && (key < 0x80 || key > 0x9F), "an escape sequence's byte given as a key");
      Require(!utf8 || key < 0x80, "a UTF-8 caller's byte past ASCII given as a key");
    }
  }

  std::vector<std::string> problems;
  size_t complete = 0;
  std::vector<LedgerEntry> entries = DecodeLedger(bytes, problems, complete);
  CallerIndex callers;
  for (const LedgerEntry& entry : entries) {
    std::string caller = CallerOf(callers, entry);
    Require(!caller.empty() && (caller[0] == '#' || caller[0] == '='), "an entry without its caller");
    Require(entry.stateOffset + kLedgerStateWidth <= bytes.size(), "a state outside the file");
    Require(bytes.compare(entry.stateOffset, kLedgerStateWidth, LedgerStateWord(entry.state)) == 0,
            "the state is not where it was found");
    Require(entry.slot >= 1 && entry.slot <= kDoorSlots && entry.amount >= 1 && entry.amount <= entry.totalAfter &&
                entry.totalAfter <= kLargestAmount,
            "an entry that breaks a field's rule");
  }
  // The named, the count of the rest, and a line of ours cut short.
  Require(problems.size() <= kNamedLedgerProblems + 2, "problems without a bound");

  // The consumers. The ledger scanned in pieces, as the programs read it, is
  // the whole decoded; the sums hold only slots a door table has, and the
  // caller's screen of them indexes none past it (the sanitizers see to it).
  LedgerScan scan;
  LedgerSums sums;
  std::vector<size_t> offsets;
  scan.visit = [&](const LedgerEntry& e) {
    offsets.push_back(e.stateOffset);
    AddToSums(sums, e);
  };
  size_t piece = 1 + size % 13;
  for (size_t at = 0; at < size; at += piece) FeedLedger(scan, bytes.data() + at, std::min(piece, size - at));
  EndLedger(scan);
  if (scan.cutShort) scan.problems.emplace_back(kCutShortLine);
  Require(offsets.size() == entries.size() && scan.tailStart == complete && scan.problems == problems,
          "the ledger read in pieces is not the ledger read whole");
  for (size_t i = 0; i < offsets.size(); ++i) Require(offsets[i] == entries[i].stateOffset, "an entry moved");
  std::vector<LedgerSum> doors = DoorSums(sums);
  for (const LedgerSum& sum : doors) Require(sum.slot >= 1 && sum.slot <= kDoorSlots, "a sum of no door");
  auto table = std::make_unique<DoorTable>();
  Require(!MyPledges("Jo", doors, *table).empty(), "no screen of the caller's pledges");

  // Settlement's decision, from the ledger's end read whole or from its
  // middle: a cut takes only a line of ours cut short, from a line end to
  // the file's end, never a whole entry; the line it would mark is the last
  // entry read.
  for (size_t start : {size_t{0}, size / 2}) {
    LedgerEnd end;
    FindLedgerEnd(bytes.substr(start), start, end);
    // What check says of the ledger's end is what the settlement does.
    if (start == 0) Require(end.cutShort == scan.cutShort, "check and the settlement differ on a line cut short");
    if (end.cutShort) {
      Require(end.keep >= start && end.keep <= size, "a cut outside the window");
      std::string cut = bytes.substr(static_cast<size_t>(end.keep));
      Require(end.keep == 0 || bytes[end.keep - 1] == '\r' || bytes[end.keep - 1] == '\n', "a cut inside a line");
      Require(cut.find_first_of("\r\n") == std::string::npos, "a cut across a line end");
      Require(IsCutShortEntry(cut, end.keep == 0), "a cut of a line that is not ours");
      LedgerEntry whole;
      Require(!DecodeLedgerLine(cut, whole).ok(), "a whole entry cut");
    }
    if (end.hasLast) {
      Require(!entries.empty() && entries.back().stateOffset == end.last.stateOffset,
              "settlement would mark a line that is not the last entry");
      Require(end.last.slot >= 1 && end.last.slot <= kDoorSlots, "settlement of a slot of no door");
    }
  }
  std::vector<std::string> fields;
  DecodeCsvLine(EncodeCsvField(bytes), fields);
  Require(fields.size() == 1 && fields[0] == bytes, "a field does not come back as stored");
  return 0;
}
