/*
 * Turns ledger entries into CSV lines and back, and adds them up per door and per caller. Bytes
 * given to FeedLedger are gathered into lines, whatever the size of the pieces; each finished line
 * goes through DecodeLedgerLine and then either to the visitor or into the list of problems.
 * EndLedger must follow the last piece, or a last line without a line end is lost. The sums and
 * the picking of one caller's entries also take an entry at a time, and need them in the ledger's
 * order, since a name is resolved by the door entries before it.
 */
#include "data/ledger.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "data/door_table.h"
#include "text/cp437_text.h"
#include "text/decimal.h"
#include "text/text_string.h"

const char kLedgerStart[] =
    "\xEF\xBB\xBF"
    "time_utc,source,kind,node,user,alias,real_name,slot,door,amount,total_after,state\r\n";

namespace {

constexpr size_t kColumns = 12;

// A number field: at most nine digits, leading zeros among them.
bool IsDigits(const std::string& text) {
  uint32_t value = 0;
  // Only the verdict counts and the value is dropped; nine digits always fit the 32 bits.
  return text.size() <= 9 && ParseDecimal(text, 999999999, value);
}

// A spreadsheet runs a cell that starts with one of these as a formula.
bool StartsLikeAFormula(const std::string& text) {
  return !text.empty() && std::string("=+-@\t\r'").find(text[0]) != std::string::npos;
}

// Changes A to Z alone, so the bytes of a multi-byte UTF-8 letter pass through intact.
std::string AsciiLower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

const char* LedgerStateWord(LedgerState state) {
  switch (state) {
    case LedgerState::Pending:
      return "pending";
    case LedgerState::Applied:
      return "applied";
    case LedgerState::Dropped:
      return "dropped";
  }
  return "pending";
}

std::string EncodeCsvField(const std::string& text) {
  // The apostrophe goes on before quoting is decided, so it ends up inside the quotes: `-5,x`
  // becomes `"'-5,x"`.
  std::string shown = StartsLikeAFormula(text) ? "'" + text : text;
  // A blank at either end is quoted too, so that a reader that trims bare fields keeps it.
  if (shown.find_first_of(",;\"\r\n") == std::string::npos && (shown.empty() || (shown.front() != ' ' && shown.back() != ' ')))
    return shown;
  std::string quoted = "\"";
  for (char c : shown) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// Always gives at least one field, an empty one for an empty line. The fields are filled even when
// the result is false, which IsCutShortEntry relies on to look at a field whose quote was never
// closed.
bool DecodeCsvLine(const std::string& line, std::vector<std::string>& fields) {
  fields.clear();
  std::string field;
  bool quoted = false, wasQuoted = false;
  // The apostrophe goes only if the rest would have needed one: `'=1+1` gives `=1+1`, while `'tis`
  // and a lone apostrophe stay as they are.
  auto finish = [&] {
    // The apostrophe that kept a text from being run is not part of it.
    if (!field.empty() && field[0] == '\'' && field.size() > 1 && StartsLikeAFormula(field.substr(1)))
      field.erase(0, 1);
    fields.push_back(field);
    field.clear();
    wasQuoted = false;
  };
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quoted) {
      // Has to be tested before the single quote, or the first of a doubled pair would close the
      // field.
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"' && field.empty() && !wasQuoted) {
      quoted = wasQuoted = true;
    } else if (c == ',') {
      finish();
    } else {
      field += c;
    }
  }
  finish();
  return !quoted;
}

std::string LedgerText(const std::string& cp437) {
  return Cp437ToUtf8(ControlsReplaced(cp437));
}

std::string EncodeLedgerLine(const LedgerEntry& entry) {
  // The order is that of the column names in kLedgerStart and of the indexes DecodeLedgerLine
  // reads. The state stays last and needs no quotes, which puts it at a fixed distance from the
  // line's end.
  const std::string fields[kColumns] = {
      entry.time, entry.source, entry.kind == LedgerKind::Pledge ? "pledge" : "payment", entry.node, entry.user,
      entry.alias, entry.realName, std::to_string(entry.slot), entry.door, std::to_string(entry.amount),
      std::to_string(entry.totalAfter), LedgerStateWord(entry.state)};
  std::string line;
  for (size_t i = 0; i < kColumns; ++i) {
    if (i > 0) line += ',';
    line += EncodeCsvField(fields[i]);
  }
  return line + "\r\n";
}

// The 2 is the CR LF, so the line must still have it: in a line of 100 bytes the state begins at
// 91.
size_t StateOffsetInLine(const std::string& line) { return line.size() - 2 - kLedgerStateWidth; }

namespace {

// Each `d` stands for one digit; every other character must match as it is.
const char kTimeForm[] = "dddd-dd-ddTdd:dd:ddZ";

// Whether `text` begins as a time of the ledger does, digit for digit.
bool BeginsAsTime(const std::string& text) {
  // A shorter text passes if it agrees so far: `2026-1` does, and so does an empty one.
  if (text.size() > sizeof kTimeForm - 1) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (kTimeForm[i] == 'd' ? text[i] < '0' || text[i] > '9' : text[i] != kTimeForm[i]) return false;
  return true;
}

// Two digits of a time already found to be digits.
int Number(const std::string& text, size_t at, size_t digits) {
  uint32_t value = 0;
  ParseDecimal(std::string_view(text).substr(at, digits), 99, value);
  return static_cast<int>(value);
}

bool IsLedgerTime(const std::string& text) {
  // The full length is checked first, so the fixed offsets below exist and hold digits. A second
  // of 60 is let through, as a leap second has it.
  if (text.size() != sizeof kTimeForm - 1 || !BeginsAsTime(text)) return false;
  int month = Number(text, 5, 2), day = Number(text, 8, 2);
  return month >= 1 && month <= 12 && day >= 1 && day <= 31 && Number(text, 11, 2) <= 23 &&
         Number(text, 14, 2) <= 59 && Number(text, 17, 2) <= 60;
}

// A number of at most `largest`, from `least`; -1 when the text is none.
long Whole(const std::string& text, long least, long largest) {
  uint32_t value = 0;
  // At nine digits the value still fits a long of 32 bits. Callers take -1 as failure, so `least`
  // must not be negative.
  if (text.size() > 9 || !ParseDecimal(text, static_cast<uint32_t>(largest), value) || static_cast<long>(value) < least)
    return -1;
  return static_cast<long>(value);
}

// A field's value in a message: short, and without control bytes.
std::string Shown(const std::string& text) { return ShownQuoted(text, 24, '?'); }

// An empty part is the start of any word; a part longer than the word is not.
bool IsPrefixOf(const std::string& part, const char* word) { return std::string(word).compare(0, part.size(), part) == 0; }

}  // namespace

bool DecodeLedgerLine(const std::string& line, LedgerEntry& e, std::string& why) {
  std::vector<std::string> f;
  if (!DecodeCsvLine(line, f) || f.size() != kColumns) {
    why = "is not an entry of " + std::to_string(kColumns) + " fields";
    return false;
  }
  long slot = Whole(f[7], 1, kDoorSlots), amount = Whole(f[9], 1, kLargestAmount);
  // The total already includes the amount, so it cannot be below it: amount 25 with total 20 is
  // refused. When the amount itself is bad, 1 stands in as the bound, and the amount is what gets
  // reported.
  long total = Whole(f[10], amount < 1 ? 1 : amount, kLargestAmount);
  bool known = false;
  for (LedgerState s : {LedgerState::Pending, LedgerState::Applied, LedgerState::Dropped})
    if (f[11] == LedgerStateWord(s)) {
      // Set before the other fields are checked, so after a false result the entry may be partly
      // changed and must not be used.
      e.state = s;
      known = true;
    }
  // Tested in column order, so a line that breaks several rules is named for the leftmost one.
  if (!IsLedgerTime(f[0]))
    why = "has time_utc " + Shown(f[0]) + ", not a time such as 2026-12-23T10:15:07Z";
  else if (f[1] != "door" && f[1] != "sysop")
    why = "has source " + Shown(f[1]) + ", neither door nor sysop";
  else if (f[2] != "pledge" && f[2] != "payment")
    why = "has kind " + Shown(f[2]) + ", neither pledge nor payment";
  else if (slot < 0)
    why = "has slot " + Shown(f[7]) + ", not a slot from 1 to 50";
  else if (amount < 0)
    why = "has amount " + Shown(f[9]) + ", not a number of dollars from 1 to 65535";
  else if (total < 0)
    why = "has total_after " + Shown(f[10]) + ", not a number of dollars from the amount to 65535";
  else if (!known)
    why = "has state " + Shown(f[11]) + ", none of pending, applied and dropped";
  else
    why.clear();
  if (!why.empty()) return false;
  e.time = f[0];
  e.source = f[1];
  e.kind = f[2] == "payment" ? LedgerKind::Payment : LedgerKind::Pledge;
  e.node = f[3];
  e.user = f[4];
  e.alias = f[5];
  e.realName = f[6];
  e.slot = static_cast<int>(slot);
  e.door = f[8];
  e.amount = static_cast<unsigned>(amount);
  e.totalAfter = static_cast<unsigned>(total);
  // Counted from the start of this line, which has no line end here; EndLine adds the line's place
  // in the file.
  e.stateOffset = line.size() - kLedgerStateWidth;
  return true;
}

bool IsCutShortEntry(const std::string& tail, bool atStart) {
  if (tail.empty() || tail.size() > kLongestLedgerLine || tail.find_first_of("\r\n") != std::string::npos)
    return false;
  if (atStart && tail.size() < sizeof kLedgerStart - 1 && IsPrefixOf(tail, kLedgerStart)) return true;
  LedgerEntry whole;
  std::string why;
  // A complete entry that lacks only its line end is no fragment, and must not be cut.
  if (DecodeLedgerLine(tail, whole, why)) return false;
  std::vector<std::string> f;
  DecodeCsvLine(tail, f);  // a quote left open is a field cut short
  if (f.size() > kColumns) return false;
  for (size_t i = 0; i < f.size(); ++i) {
    // Every field before the last was finished by a comma and must be whole; only the last may be
    // partial. `2026-12-23T10:15:07Z,door,ple` passes, but with `doo` in the second field it would
    // not.
    bool last = i + 1 == f.size();
    bool fits = true;
    switch (i) {
      case 0:
        fits = last ? BeginsAsTime(f[i]) : IsLedgerTime(f[i]);
        break;
      case 1:
        fits = last ? IsPrefixOf(f[i], "door") || IsPrefixOf(f[i], "sysop") : f[i] == "door" || f[i] == "sysop";
        break;
      case 2:
        fits = last ? IsPrefixOf(f[i], "pledge") || IsPrefixOf(f[i], "payment") : f[i] == "pledge" || f[i] == "payment";
        break;
      case 7:
      case 9:
      case 10:
        fits = (last && f[i].empty()) || IsDigits(f[i]);
        break;
      case 11:
        // A new line is written as pending and other states only overwrite it later, so a fragment
        // can hold at most six letters of that word.
        fits = f[i].size() < kLedgerStateWidth && IsPrefixOf(f[i], "pending");
        break;
      default:
        break;
    }
    if (!fits) return false;
  }
  return true;
}

namespace {

const char kCutShort[] = "the last line has no line end (cut short when it was written)";

void Note(LedgerScan& scan, const std::string& problem) {
  if (scan.problems.size() < kNamedLedgerProblems)
    scan.problems.push_back(problem);
  else
    ++scan.unnamed;
}

void EndLine(LedgerScan& scan, bool ended) {
  // Empty lines count too, though nothing is reported for them, so the numbers in messages match
  // the lines of the file.
  unsigned long long number = ++scan.lines;
  std::string where = "line " + std::to_string(number);
  // Whatever the first line holds, it is never read as an entry; it is noted only when it is a
  // cut-off start.
  if (number == 1) {  // the header
    if (!ended && !scan.tooLong && IsCutShortEntry(scan.line, true)) Note(scan, kCutShort);
  } else if (scan.tooLong) {
    Note(scan, where + " is longer than any entry (more than " + std::to_string(kLongestLedgerLine) + " bytes)");
  } else if (!scan.line.empty()) {
    LedgerEntry entry;
    std::string why;
    if (DecodeLedgerLine(scan.line, entry, why)) {
      // From an offset in the line to one in the file, as the state is overwritten in place there.
      entry.stateOffset += static_cast<size_t>(scan.lineStart);
      if (scan.visit) scan.visit(entry);
    } else {
      // Only an unended line can be called cut short. One that decodes is visited above like any
      // other.
      Note(scan, !ended && IsCutShortEntry(scan.line, false) ? std::string(kCutShort) : where + " " + why);
    }
  }
  scan.line.clear();
  scan.tooLong = false;
}

}  // namespace

void FeedLedger(LedgerScan& scan, const char* bytes, size_t size) {
  size_t i = 0;
  while (i < size) {
    char c = bytes[i];
    // The flag outlives the call, so a CR ending one piece and an LF starting the next are still
    // one line end, not an extra empty line.
    if (c == '\n' && scan.afterCr) {  // the LF of a CR LF
      scan.afterCr = false;
      scan.lineStart = scan.fed + ++i;
      continue;
    }
    scan.afterCr = false;
    if (c == '\r' || c == '\n') {
      EndLine(scan, true);
      scan.afterCr = c == '\r';
      // `fed` counts the earlier pieces, so this is an offset in the file. After a CR it is
      // provisional: for `a\r\nb` it becomes 2 here, then 3 when the LF is passed.
      scan.lineStart = scan.fed + ++i;
      continue;
    }
    // The line's end, looked for a block at a time: a line of a gigabyte
    // costs a fast scan, and a line of a few bytes no more than its block.
    size_t end = i;
    while (end < size) {
      size_t block = std::min<size_t>(256, size - end);
      const char* from = bytes + end;
      const char* cr = static_cast<const char*>(std::memchr(from, '\r', block));
      // Looks for an LF only before the CR just found, so an LF found here is the nearer of the
      // two.
      const char* lf = static_cast<const char*>(std::memchr(from, '\n', cr != nullptr ? cr - from : block));
      if (lf != nullptr || cr != nullptr) {
        end = static_cast<size_t>((lf != nullptr ? lf : cr) - bytes);
        break;
      }
      end += block;
    }
    if (!scan.tooLong) {
      if (scan.line.size() + (end - i) > kLongestLedgerLine) {
        scan.tooLong = true;
        // Swapping with an empty string gives the memory back, where clear() would normally keep
        // it. The rest of the line is skipped until EndLine resets `tooLong`.
        std::string().swap(scan.line);
      } else {
        scan.line.append(bytes + i, end - i);
      }
    }
    i = end;
  }
  // Added last, because the offsets above need the count as it was when this piece began.
  scan.fed += size;
}

void EndLedger(LedgerScan& scan) {
  // Holds when the last line is ended or the file is empty; otherwise the unended line's start
  // replaces it.
  scan.tailStart = scan.fed;
  if (!scan.line.empty() || scan.tooLong) {
    scan.tailStart = scan.lineStart;
    EndLine(scan, false);
  }
  if (scan.unnamed > 0) {
    scan.problems.push_back("and " + std::to_string(scan.unnamed) + " more line" + (scan.unnamed == 1 ? "" : "s") +
                            " that are no entry");
    scan.unnamed = 0;
  }
}

std::vector<LedgerEntry> DecodeLedger(const std::string& bytes, std::vector<std::string>& problems,
                                      size_t& complete) {
  std::vector<LedgerEntry> entries;
  LedgerScan scan;
  scan.visit = [&entries](const LedgerEntry& e) { entries.push_back(e); };
  FeedLedger(scan, bytes.data(), bytes.size());
  EndLedger(scan);
  // Appended, so problems the caller already holds are kept.
  problems.insert(problems.end(), scan.problems.begin(), scan.problems.end());
  complete = static_cast<size_t>(scan.tailStart);
  return entries;
}

namespace {

void Add(LedgerSum& sum, const LedgerEntry& e) { (e.kind == LedgerKind::Pledge ? sum.pledged : sum.paid) += e.amount; }

// The user record number of a door's entry, without leading zeros; empty for
// none (and for 0, which no board gives a caller).
std::string UserRecord(const LedgerEntry& e) {
  if (e.user.empty() || e.user.find_first_not_of("0123456789") != std::string::npos) return "";
  // Leading zeros go so that `0042` and `42` are one caller.
  size_t first = e.user.find_first_not_of('0');
  return first == std::string::npos ? "" : e.user.substr(first);
}

// A caller's key: a kind mark and the record or name. Appended, not built
// with +: GCC 12 warns wrongly (-Wrestrict) of a literal joined to a string.
std::string Key(char kind, const std::string& what) {
  // The mark keeps record 42 (`#42`) apart from a caller whose alias is 42 (`=42`).
  std::string key(1, kind);
  key.append(what);
  return key;
}

}  // namespace

std::string CallerOf(CallerIndex& index, const LedgerEntry& entry) {
  std::string record = UserRecord(entry);
  std::string alias = AsciiLower(entry.alias);
  if (!record.empty()) {
    // The first record to carry an alias is the one a name stands for.
    index.byAlias.try_emplace(alias, Key('#', record));
    return Key('#', record);
  }
  auto found = index.byAlias.find(alias);
  // Nothing is stored for a name without a record. An entry for `jo` is `=jo` until a door entry
  // of user 42 carries that alias, and `#42` after it; what was counted before stays under `=jo`.
  return found != index.byAlias.end() ? found->second : Key('=', alias);
}

void AddToSums(LedgerSums& sums, const LedgerEntry& e) {
  // Every entry teaches the index who is who; only the applied are counted.
  std::string caller = CallerOf(sums.index, e);
  // The slot indexes a door table wherever sums are shown: never one out of range.
  if (e.state != LedgerState::Applied || e.slot < 1 || e.slot > kDoorSlots) return;
  std::string slot = std::to_string(e.slot);
  LedgerSum& door = sums.doors[slot];
  door.key = slot;
  door.slot = e.slot;
  // Overwritten by each applied entry, so the latest name stands, while a caller below keeps the
  // alias of their first applied entry.
  door.name = e.door;
  Add(door, e);
  auto [it, added] = sums.callers.try_emplace(caller);
  if (added) {
    sums.callerOrder.push_back(caller);
    it->second.key = e.alias;
  }
  Add(it->second, e);
}

std::vector<LedgerSum> DoorSums(const LedgerSums& sums) {
  std::vector<LedgerSum> result;
  for (const auto& [key, sum] : sums.doors) result.push_back(sum);
  // The map is keyed by text, which puts "10" before "2", so the slots are sorted here as numbers.
  std::sort(result.begin(), result.end(), [](const LedgerSum& a, const LedgerSum& b) { return a.slot < b.slot; });
  return result;
}

std::vector<LedgerSum> CallerSums(const LedgerSums& sums) {
  std::vector<LedgerSum> result;
  // at() finds every key, as AddToSums adds to the map and to the order together.
  for (const std::string& key : sums.callerOrder) result.push_back(sums.callers.at(key));
  return result;
}

std::vector<LedgerSum> SumsPerDoor(const std::vector<LedgerEntry>& entries) {
  LedgerSums sums;
  for (const LedgerEntry& e : entries) AddToSums(sums, e);
  return DoorSums(sums);
}

std::vector<LedgerSum> SumsPerCaller(const std::vector<LedgerEntry>& entries) {
  LedgerSums sums;
  for (const LedgerEntry& e : entries) AddToSums(sums, e);
  return CallerSums(sums);
}

CallerPick StartCallerPick(const LedgerEntry& own) {
  CallerPick pick;
  // Asked of a fresh index: with a record it gives `#42` and ties the alias to it, without one
  // `=jo`.
  pick.me = CallerOf(pick.index, own);
  pick.record = UserRecord(own);
  pick.aliases.insert(AsciiLower(own.alias));
  return pick;
}

// Without a record LearnCallerAliases adds nothing, so going through the ledger for aliases would
// be wasted.
bool NeedsAliasRead(const CallerPick& pick) { return !pick.record.empty(); }

void LearnCallerAliases(CallerPick& pick, const LedgerEntry& e) {
  // Has to see the whole ledger before the first PickCallersEntry, which forgets any alias not in
  // this set; a later entry made under that name would then not be matched to the caller.
  if (!pick.record.empty() && UserRecord(e) == pick.record) pick.aliases.insert(AsciiLower(e.alias));
}

void PickCallersEntry(CallerPick& pick, const LedgerEntry& e) {
  // An alias this caller never carries is no claim CallerOf could give them:
  // it is forgotten again at once.
  std::string alias = AsciiLower(e.alias);
  bool tracked = pick.aliases.count(alias) > 0;
  std::string caller = CallerOf(pick.index, e);
  // Keeps the index down to this caller's own aliases, however many callers the ledger has.
  if (!tracked) pick.index.byAlias.erase(alias);
  if (caller == pick.me) pick.mine.push_back(e);
}
