// Expected bulletin text, written from the layout rules by hand, and helpers
// to take bulletins apart.
#pragma once

#include <string>
#include <vector>

#include "support/fixtures.h"

std::string Blanks(size_t n);
// ESC "[" and the rest of an escape sequence.
std::string Esc(const std::string& body);

// Lines 1 to 5 of every plain bulletin.
std::vector<std::string> PlainHeading();
// The short rule above the totals.
std::string ShortRule();

// The lines, each followed by CR LF.
std::string Join(const std::vector<std::string>& lines);
// The lines of a file without their CR LF.
std::vector<std::string> SplitLines(const std::string& file);
// The text without its escape sequences.
std::string StripEscapes(const std::string& text);

// The worked example: Gold Mine collecting in slot 2, Word Quest registered in
// slot 5, every other slot blank; and its two bulletins, line by line.
std::vector<TestDoor> WorkedExampleDoors();
std::vector<std::string> WorkedExamplePlain();
std::vector<std::string> WorkedExampleColour();
