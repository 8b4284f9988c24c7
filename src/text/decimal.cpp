#include "text/decimal.h"

bool ParseDecimal(std::string_view text, uint32_t largest, uint32_t& value, AboveLargest above) {
  if (text.empty()) return false;
  uint64_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    // Once past `largest` the number stays past it, however long the text.
    if (number <= largest) number = number * 10 + static_cast<unsigned>(c - '0');
  }
  if (number > largest) {
    if (above == AboveLargest::Refused) return false;
    number = largest;
  }
  value = static_cast<uint32_t>(number);
  return true;
}
