// Starting a program on Windows, for the test kit's runners: the texts
// CreateProcessW takes.
#pragma once

#include <map>
#include <string>

std::wstring Wide(const std::string& utf8);
// The build names its programs by host paths; under wine the host's root is Z:.
std::wstring ProgramPath(const std::string& path);
// One argument of a command line, quoted as the C runtime takes it apart.
std::wstring Quoted(const std::wstring& arg);
// The inherited environment with `extra` added, as a block of NUL-ended texts.
std::wstring Environment(const std::map<std::string, std::string>& extra);
