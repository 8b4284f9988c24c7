#include "data/ledger_sums.h"

#include <algorithm>

#include "data/door_table.h"

namespace {

std::string AsciiLower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

namespace {

void Add(LedgerSum& sum, const LedgerEntry& e) { (e.kind == LedgerKind::Pledge ? sum.pledged : sum.paid) += e.amount; }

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

std::string RecordCarrying(const LedgerEntry& entry, const std::string& alias) {
  return AsciiLower(entry.alias) == AsciiLower(alias) ? UserRecord(entry) : std::string();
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
  std::sort(result.begin(), result.end(), [](const LedgerSum& a, const LedgerSum& b) { return a.slot < b.slot; });
  return result;
}

std::vector<LedgerSum> CallerSums(const LedgerSums& sums) {
  std::vector<LedgerSum> result;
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
  pick.me = CallerOf(pick.index, own);
  pick.record = UserRecord(own);
  pick.aliases.insert(AsciiLower(own.alias));
  return pick;
}

bool NeedsAliasRead(const CallerPick& pick) { return !pick.record.empty(); }

void LearnCallerAliases(CallerPick& pick, const LedgerEntry& e) {
  if (!pick.record.empty() && UserRecord(e) == pick.record) pick.aliases.insert(AsciiLower(e.alias));
}

void PickCallersEntry(CallerPick& pick, const LedgerEntry& e) {
  // An alias this caller never carries is no claim CallerOf could give them:
  // it is forgotten again at once.
  std::string alias = AsciiLower(e.alias);
  bool tracked = pick.aliases.count(alias) > 0;
  std::string caller = CallerOf(pick.index, e);
  if (!tracked) pick.index.byAlias.erase(alias);
  if (caller == pick.me) pick.mine.push_back(e);
}
