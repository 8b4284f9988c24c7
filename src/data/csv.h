// Comma-separated fields as a spreadsheet writes and reads them (RFC 4180
// quoting), kept from being run as formulas. Bytes only.
#pragma once

#include <string>
#include <vector>

// One CSV field: quoted where it must be, and a text a spreadsheet would take
// for a formula (=, +, -, @, tab or CR first) or that starts with an
// apostrophe gets an apostrophe before it. A text holding a semicolon is
// quoted too: a spreadsheet that splits at semicolons would otherwise make
// `a;=1+1` two cells, the second a formula.
std::string EncodeCsvField(const std::string& text);
// The fields of one CSV line (without its line end), each decoded back to the
// text given to EncodeCsvField. False when a quote is left open.
bool DecodeCsvLine(const std::string& line, std::vector<std::string>& fields);

// Whether `text` is one that a spreadsheet runs as a formula, or that starts
// with the apostrophe that keeps one from it: EncodeCsvField puts an
// apostrophe before such a text.
bool StartsLikeAFormula(const std::string& text);
