// A count in a message, its noun agreeing with it: "1 record", "2 records".
#pragma once

#include <cstdint>
#include <string>

inline std::string Counted(uint64_t n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}
