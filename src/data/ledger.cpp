#include "data/ledger.h"

#include <algorithm>
#include <map>

#include "text/cp437_text.h"

const char kLedgerStart[] =
    "\xEF\xBB\xBF"
    "time_utc,source,kind,node,user,alias,real_name,slot,door,amount,total_after,state\r\n";

namespace {

constexpr size_t kColumns = 12;

bool IsDigits(const std::string& text) {
  return !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos;
}

// A spreadsheet runs a cell that starts with one of these as a formula.
bool StartsLikeAFormula(const std::string& text) {
  return !text.empty() && std::string("=+-@\t\r'").find(text[0]) != std::string::npos;
}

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
  std::string shown = StartsLikeAFormula(text) ? "'" + text : text;
  if (shown.find_first_of(",\"\r\n") == std::string::npos && (shown.empty() || (shown.front() != ' ' && shown.back() != ' ')))
    return shown;
  std::string quoted = "\"";
  for (char c : shown) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

bool DecodeCsvLine(const std::string& line, std::vector<std::string>& fields) {
  fields.clear();
  std::string field;
  bool quoted = false, wasQuoted = false;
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
  std::string blanked = cp437;
  for (char& c : blanked) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) c = ' ';
  }
  return Cp437ToUtf8(blanked);
}

std::string EncodeLedgerLine(const LedgerEntry& entry) {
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

size_t StateOffsetInLine(const std::string& line) { return line.size() - 2 - kLedgerStateWidth; }

std::vector<LedgerEntry> DecodeLedger(const std::string& bytes, std::vector<std::string>& problems,
                                      size_t& complete) {
  std::vector<LedgerEntry> entries;
  size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  complete = bytes.rfind('\n') == std::string::npos ? 0 : bytes.rfind('\n') + 1;
  int number = 0;
  for (size_t at = start; at < complete;) {
    size_t end = bytes.find('\n', at);
    std::string line = bytes.substr(at, end - at);
    size_t lineStart = at;
    at = end + 1;
    if (++number == 1) continue;  // the header
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::vector<std::string> f;
    std::string where = "line " + std::to_string(number);
    if (!DecodeCsvLine(line, f) || f.size() != kColumns) {
      problems.push_back(where + " is not an entry of " + std::to_string(kColumns) + " fields");
      continue;
    }
    LedgerEntry e;
    e.time = f[0];
    e.source = f[1];
    e.node = f[3];
    e.user = f[4];
    e.alias = f[5];
    e.realName = f[6];
    e.door = f[8];
    bool good = (f[2] == "pledge" || f[2] == "payment") && IsDigits(f[7]) && IsDigits(f[9]) && IsDigits(f[10]);
    e.kind = f[2] == "payment" ? LedgerKind::Payment : LedgerKind::Pledge;
    if (good) {
      e.slot = std::stoi(f[7]);
      e.amount = static_cast<unsigned>(std::stoul(f[9]));
      e.totalAfter = static_cast<unsigned>(std::stoul(f[10]));
    }
    good = good && f[11].size() == kLedgerStateWidth;
    bool known = false;
    for (LedgerState s : {LedgerState::Pending, LedgerState::Applied, LedgerState::Dropped})
      if (f[11] == LedgerStateWord(s)) {
        e.state = s;
        known = true;
      }
    if (!good || !known) {
      problems.push_back(where + " has a kind, slot, amount or state that is none of those an entry holds");
      continue;
    }
    e.stateOffset = lineStart + line.size() - kLedgerStateWidth;
    entries.push_back(e);
  }
  static const std::string kCutShort = "the last line has no line end (cut short when it was written)";
  if (complete < bytes.size()) problems.push_back(kCutShort);
  return entries;
}

namespace {

// The user record number of a door's entry, without leading zeros; empty for
// none (and for 0, which no board gives a caller).
std::string UserRecord(const LedgerEntry& e) {
  if (e.user.empty() || e.user.find_first_not_of("0123456789") != std::string::npos) return "";
  size_t first = e.user.find_first_not_of('0');
  return first == std::string::npos ? "" : e.user.substr(first);
}

// A caller's key: a kind mark and the record or name. Appended, not built
// with +: GCC 12 warns wrongly (-Wrestrict) of a literal joined to a string.
std::string Key(char kind, const std::string& what) {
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
  return found != index.byAlias.end() ? found->second : Key('=', alias);
}

namespace {

std::vector<LedgerSum> Sums(const std::vector<LedgerEntry>& entries, bool perDoor) {
  std::map<std::string, LedgerSum> sums;
  std::vector<std::string> order;
  CallerIndex index;
  for (const LedgerEntry& e : entries) {
    // Every entry teaches the index who is who; only the applied are counted.
    std::string caller = perDoor ? std::string() : CallerOf(index, e);
    if (e.state != LedgerState::Applied) continue;
    std::string key = perDoor ? std::to_string(e.slot) : caller;
    auto [it, added] = sums.try_emplace(key);
    LedgerSum& sum = it->second;
    if (added) {
      order.push_back(key);
      sum.key = perDoor ? key : e.alias;
    }
    if (perDoor) sum.name = e.door;
    (e.kind == LedgerKind::Pledge ? sum.pledged : sum.paid) += e.amount;
  }
  std::vector<LedgerSum> result;
  for (const std::string& key : order) result.push_back(sums[key]);
  if (perDoor)
    std::sort(result.begin(), result.end(),
              [](const LedgerSum& a, const LedgerSum& b) { return std::stoi(a.key) < std::stoi(b.key); });
  return result;
}

}  // namespace

std::vector<LedgerSum> SumsPerDoor(const std::vector<LedgerEntry>& entries) { return Sums(entries, true); }
std::vector<LedgerSum> SumsPerCaller(const std::vector<LedgerEntry>& entries) { return Sums(entries, false); }
