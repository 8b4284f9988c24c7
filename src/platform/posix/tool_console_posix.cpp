// A POSIX terminal takes UTF-8 and the colour sequences as they are, and the
// arguments are the bytes the shell gave.
#include "platform/tool_console.h"

void UseUtf8Console() {}

std::vector<std::string> Utf8Arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }
