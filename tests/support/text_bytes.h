// The program's texts as test strings and back, byte for byte.
#pragma once

#include <string>

#include "text/text.h"

inline std::string Str(const Text& text) { return std::string(reinterpret_cast<const char*>(text.ch), text.len); }
inline Text T(const std::string& s) { return TextOfBytes(s.data(), static_cast<int>(s.size())); }
