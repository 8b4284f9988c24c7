// The console: the text screen that the run's two lines are written onto.
#pragma once

#include "text/text.h"

// Makes sure the standard streams are open (on the null device where they are
// not), so that no file of the run is ever given one of them and the report
// or a console line cannot land in a data file.
void BindConsole();

// Writes `line` and CR LF on the console in one write. The console stands for
// the PC text screen, so every byte appears as the character it is there, in
// UTF-8; no raw control byte reaches the terminal. A line that cannot be
// written is lost without stopping the run.
void WriteConsoleLine(const Text& line);

// Writes `text` to standard output with each "\n" as the end of a line in this
// host's text (CR LF where its text files use it): the program's usage and
// version. What cannot be written is lost.
void WriteStandardOutputText(const char* text);

// Writes the bytes as they are to standard output: the run-time error report.
// What cannot be written is lost; the exit code still tells.
void WriteStandardOutput(const char* bytes, int length);

// The bytes WriteConsoleLine writes for `line`; `out` has room for 255 * 3 + 2.
int FormatConsoleLine(const Text& line, char* out);
