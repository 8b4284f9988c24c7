/*
 * Looks statuses up by number or name in kStatuses, and turns a status byte into words for
 * display.
 */
#include "data/status_names.h"

#include "data/door_table.h"
#include "text/text_string.h"

std::string StatusShown(uint8_t status) {
  const char* text = StatusText(status);
  return text != nullptr ? StringOf(TrimRight(TextOf(text + 1), kBlank))  // past its leading blank
                         : "no status (" + std::to_string(status) + ")";
}

const char* StatusName(int status) { return IsKnownStatus(status) ? kStatuses[status].name : nullptr; }

std::string StatusNames() {
  std::string names;
  for (const StatusEntry& s : kStatuses) {
    if (!names.empty()) names += ", ";
    names += s.name;
  }
  return names;
}

// The match is exact, case included; the -1 for an unknown name must be caught before the result
// is kept as a status byte.
int StatusNumber(const std::string& name) {
  for (const StatusEntry& s : kStatuses)
    if (name == s.name) return s.status;
  return -1;
}
