#include "data/ledger_line.h"

#include <cstdint>
#include <vector>

#include "data/csv.h"
#include "data/door_table.h"
#include "text/cp437_text.h"
#include "text/decimal.h"
#include "text/text_string.h"

const char kLedgerStart[] =
    "\xEF\xBB\xBF"
    "time_utc,source,kind,node,user,alias,real_name,slot,door,amount,total_after,state\r\n";

const char kCutShortLine[] =
    "the last line has no line end and is the start of one of ours, cut short when it was added: it was never "
    "counted, and the next edit of the drive removes it";

namespace {

constexpr size_t kColumns = 12;
enum Column : size_t {
  kTime = 0,
  kSource = 1,
  kKind = 2,
  kNode = 3,
  kUser = 4,
  kSlot = 7,
  kAmount = 9,
  kTotal = 10,
  kState = 11
};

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

std::string LedgerText(const std::string& cp437) { return Cp437ToUtf8(ControlsReplaced(cp437)); }

std::string EncodeLedgerLine(const LedgerEntry& entry) {
  const std::string fields[kColumns] = {entry.time,
                                        entry.source,
                                        entry.kind == LedgerKind::Pledge ? "pledge" : "payment",
                                        entry.node,
                                        entry.user,
                                        entry.alias,
                                        entry.realName,
                                        std::to_string(entry.slot),
                                        entry.door,
                                        std::to_string(entry.amount),
                                        std::to_string(entry.totalAfter),
                                        LedgerStateWord(entry.state)};
  std::string line;
  for (size_t i = 0; i < kColumns; ++i) {
    if (i > 0) line += ',';
    line += EncodeCsvField(fields[i]);
  }
  return line + "\r\n";
}

size_t StateOffsetInLine(const std::string& line) { return line.size() - 2 - kLedgerStateWidth; }

namespace {

const char kTimeForm[] = "dddd-dd-ddTdd:dd:ddZ";

// Whether `text` begins as a time of the ledger does, digit for digit.
bool BeginsAsTime(const std::string& text) {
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
  if (text.size() != sizeof kTimeForm - 1 || !BeginsAsTime(text)) return false;
  int month = Number(text, 5, 2), day = Number(text, 8, 2);
  return month >= 1 && month <= 12 && day >= 1 && day <= 31 && Number(text, 11, 2) <= 23 && Number(text, 14, 2) <= 59 &&
         Number(text, 17, 2) <= 60;
}

// A number of at most `largest`, from `least`; -1 when the text is none.
long Whole(const std::string& text, long least, long largest) {
  uint32_t value = 0;
  if (text.size() > 9 || !ParseDecimal(text, static_cast<uint32_t>(largest), value) || static_cast<long>(value) < least)
    return -1;
  return static_cast<long>(value);
}

// A field's value in a message: short, and without control bytes.
std::string Shown(const std::string& text) { return ShownQuoted(text, 24, '?'); }

bool IsPrefixOf(const std::string& part, const char* word) {
  return std::string(word).compare(0, part.size(), part) == 0;
}

}  // namespace

Status DecodeLedgerLine(const std::string& line, LedgerEntry& e) {
  std::vector<std::string> f;
  if (!DecodeCsvLine(line, f) || f.size() != kColumns)
    return Failure("is not an entry of " + std::to_string(kColumns) + " fields");
  long slot = Whole(f[kSlot], 1, kDoorSlots), amount = Whole(f[kAmount], 1, kLargestAmount);
  long total = Whole(f[kTotal], amount < 1 ? 1 : amount, kLargestAmount);
  bool known = false;
  LedgerState state = LedgerState::Pending;
  for (LedgerState s : {LedgerState::Pending, LedgerState::Applied, LedgerState::Dropped})
    if (f[kState] == LedgerStateWord(s)) {
      state = s;
      known = true;
    }
  if (!IsLedgerTime(f[kTime]))
    return Failure("has time_utc " + Shown(f[kTime]) + ", not a time such as 2026-12-23T10:15:07Z");
  if (f[kSource] != "door" && f[kSource] != "sysop")
    return Failure("has source " + Shown(f[kSource]) + ", neither door nor sysop");
  if (f[kKind] != "pledge" && f[kKind] != "payment")
    return Failure("has kind " + Shown(f[kKind]) + ", neither pledge nor payment");
  if (slot < 0) return Failure("has slot " + Shown(f[kSlot]) + ", not a slot from 1 to 50");
  if (amount < 0) return Failure("has amount " + Shown(f[kAmount]) + ", not a number of dollars from 1 to 65535");
  if (total < 0)
    return Failure("has total_after " + Shown(f[kTotal]) + ", not a number of dollars from the amount to 65535");
  if (!known) return Failure("has state " + Shown(f[kState]) + ", none of pending, applied and dropped");
  e.time = f[kTime];
  e.source = f[kSource];
  e.kind = f[kKind] == "payment" ? LedgerKind::Payment : LedgerKind::Pledge;
  e.node = f[kNode];
  e.user = f[kUser];
  e.alias = f[5];
  e.realName = f[6];
  e.slot = static_cast<int>(slot);
  e.door = f[8];
  e.amount = static_cast<unsigned>(amount);
  e.totalAfter = static_cast<unsigned>(total);
  e.state = state;
  e.stateOffset = line.size() - kLedgerStateWidth;
  return Done();
}

namespace {

// The fields of a line as they are in it, quotes and all, split at the
// commas outside quotes as DecodeCsvLine splits them.
std::vector<std::string> RawFields(const std::string& line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (char c : line) {
    if (c == ',' && !quoted) {
      fields.emplace_back();
      continue;
    }
    if (c == '"') quoted = !quoted;  // a doubled quote closes and opens again
    fields.back() += c;
  }
  return fields;
}

// Whether a text that EncodeCsvField shows as `shown` can begin so: a shown
// text begins with an apostrophe only before a text that begins like a
// formula, and with a formula's first character never.
bool ShownMayBegin(const std::string& shown) {
  if (shown.empty()) return true;
  if (shown[0] == '\'') return shown.size() == 1 || StartsLikeAFormula(shown.substr(1));
  return !StartsLikeAFormula(shown);
}

// Whether `raw` is the whole of what EncodeCsvField makes of some text.
bool IsEncodedText(const std::string& raw) {
  std::vector<std::string> text;
  return DecodeCsvLine(raw, text) && text.size() == 1 && EncodeCsvField(text[0]) == raw;
}

// Whether `raw` is the start of what EncodeCsvField makes of some text.
bool BeginsEncodedText(const std::string& raw) {
  if (raw.empty() || IsEncodedText(raw)) return true;
  if (raw[0] != '"') {
    // Unquoted: no character that would have had it quoted, no blank first.
    return raw.find_first_of(";\"") == std::string::npos && raw[0] != ' ' && ShownMayBegin(raw);
  }
  // Quoted and left open: what is shown so far, each doubled quote one, a
  // last single quote the first of a pair (a closing one made it whole).
  std::string shown;
  for (size_t i = 1; i < raw.size(); ++i) {
    if (raw[i] == '"') {
      if (i + 1 < raw.size() && raw[i + 1] != '"') return false;
      ++i;
      shown += '"';
    } else {
      shown += raw[i];
    }
  }
  return ShownMayBegin(shown);
}

// A number as std::to_string writes it, from `least` to `largest`: whole, or
// (`cut`) the start of one.
bool IsNumberField(const std::string& raw, unsigned long least, unsigned long largest, bool cut) {
  if (raw.empty()) return cut;
  uint32_t digits = 0;
  if (raw.size() > 9 || raw[0] == '0' || !ParseDecimal(raw, 999999999, digits)) return false;
  unsigned long value = digits;
  if (!cut) return value >= least && value <= largest;
  // Some number with these first digits is in the range.
  for (unsigned long low = value, high = value; low <= largest; low *= 10, high = high * 10 + 9)
    if (high >= least) return true;
  return false;
}

bool IsOneOf(const std::string& raw, const char* a, const char* b, bool cut) {
  return cut ? IsPrefixOf(raw, a) || IsPrefixOf(raw, b) : raw == a || raw == b;
}

}  // namespace

bool IsCutShortEntry(const std::string& tail, bool atStart) {
  if (tail.empty() || tail.size() > kLongestLedgerLine || tail.find_first_of("\r\n") != std::string::npos) return false;
  if (atStart && tail.size() < sizeof kLedgerStart - 1 && IsPrefixOf(tail, kLedgerStart)) return true;
  std::vector<std::string> f = RawFields(tail);
  if (f.size() > kColumns) return false;
  unsigned long amount = 1;
  bool sysop = false;
  for (size_t i = 0; i < f.size(); ++i) {
    const std::string& raw = f[i];
    bool cut = i + 1 == f.size();
    bool fits = true;
    switch (i) {
      case kTime:
        fits = cut ? BeginsAsTime(raw) : IsLedgerTime(raw);
        break;
      case kSource:
        fits = IsOneOf(raw, "door", "sysop", cut);
        sysop = raw == "sysop";
        break;
      case kKind:
        fits = IsOneOf(raw, "pledge", "payment", cut);
        break;
      case kNode:
      case kUser:
        // The sysop's own entries have neither.
        fits = sysop ? raw.empty() : cut ? BeginsEncodedText(raw) : IsEncodedText(raw);
        break;
      case kSlot:
        fits = IsNumberField(raw, 1, kDoorSlots, cut);
        break;
      case kAmount:
        fits = IsNumberField(raw, 1, kLargestAmount, cut);
        if (fits && !cut) amount = static_cast<unsigned long>(Whole(raw, 1, kLargestAmount));
        break;
      case kTotal:
        fits = IsNumberField(raw, amount, kLargestAmount, cut);
        break;
      case kState:
        // An edit adds its line pending; a whole state is no cut.
        fits = raw.size() < kLedgerStateWidth && IsPrefixOf(raw, "pending");
        break;
      default:
        fits = cut ? BeginsEncodedText(raw) : IsEncodedText(raw);
        break;
    }
    if (!fits) return false;
  }
  return true;
}
