// The program's texts as test strings and back, byte for byte.
#pragma once

#include <string>

#include "text/text.h"
#include "text/text_string.h"

inline std::string Str(const Text& text) { return StringOf(text); }
inline Text T(const std::string& s) { return TextOfBytes(s.data(), static_cast<int>(s.size())); }
