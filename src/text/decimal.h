// Whole numbers written in decimal, as people type them and files hold them.
#pragma once

#include <cstdint>
#include <string_view>

// What a number above the largest one a caller takes comes to.
enum class AboveLargest { Refused, Held };

// Reads `text` as a whole number: one or more of the digits 0 to 9 and nothing
// else (no sign, no blank, no point), leading zeros taken however many. False,
// with `value` left as it was, for an empty text, any other character, or a
// number above `largest` unless `above` holds it at `largest`. Limits on the
// count of characters are the caller's.
bool ParseDecimal(std::string_view text, uint32_t largest, uint32_t& value, AboveLargest above = AboveLargest::Refused);
