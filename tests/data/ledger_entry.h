// Ledger entries for the ledger's tests: a door's entry as the door makes it.
#pragma once

#include <string>

#include "data/ledger_line.h"

inline LedgerEntry Entry(const std::string& alias, int slot, LedgerKind kind, unsigned amount, LedgerState state) {
  // Built whole: GCC 12 warns wrongly (-Wrestrict) of a member assigned a literal.
  return LedgerEntry{.time = "2026-12-23T10:15:07Z",
                     .source = "door",
                     .kind = kind,
                     .node = "3",
                     .user = "42",
                     .alias = alias,
                     .realName = "Real, Name",
                     .slot = slot,
                     .door = "Door " + std::to_string(slot),
                     .amount = amount,
                     .totalAfter = amount + 1,
                     .state = state};
}
