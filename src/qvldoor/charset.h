// The character set of the caller's terminal. The door's texts are code page
// 437 (the drive's names, the bulletin's rules); they reach the caller as
// those bytes, as UTF-8, or as 7-bit ASCII with a stand-in for each
// character past ASCII (a rule of '-').
#pragma once

#include <string>

enum class Charset { Cp437, Utf8, Ascii };

// "cp437", "utf8" or "ascii" (any case, "utf-8" too); false for another name.
bool CharsetNamed(const std::string& name, Charset& charset);

// `cp437` as the caller's terminal takes it: the bytes below 0x80 (line ends
// and escape sequences among them) as they are.
std::string ForCaller(const std::string& cp437, Charset charset);
