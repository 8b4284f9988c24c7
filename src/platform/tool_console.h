// The standard streams and arguments of a tool that writes UTF-8 text, the
// colour sequences of a bulletin among it.
#pragma once

#include <string>
#include <vector>

// Sets the standard streams up for the rest of the process: the same bytes on
// every host, a console taking them as UTF-8 with its escape sequences
// working (the console is left as it was at the exit).
void UseUtf8Console();

// Gives every closed standard stream a handle that stays closed to writing, so
// that no file the tool opens afterwards (the drive's lock, its ledger) is
// handed that stream's place and takes the tool's output; a write to it
// still fails, and the tool says so as it did with the stream closed.
void HoldClosedStandardStreams();

// The program's arguments in UTF-8, as the shell gave them (Windows hands a
// narrow main its arguments in the ANSI code page, which loses characters).
std::vector<std::string> Utf8Arguments(int argc, char** argv);
