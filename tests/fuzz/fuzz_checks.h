// What must hold for a bulletin made from any input, checked by the fuzz
// harnesses. Each check aborts with a message, which the fuzzer reports.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

inline void Require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
  }
}

// Every escape sequence is ESC "[" parameters "m", the parameters from 0, 1,
// 5, 30 to 37 and 40 to 47. Returns the text without them.
inline std::string CheckEscapesAndStrip(const std::string& text) {
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\x1b') {
      plain += text[i];
      continue;
    }
    Require(i + 1 < text.size() && text[i + 1] == '[', "escape without '['");
    size_t end = text.find('m', i);
    Require(end != std::string::npos, "escape without 'm'");
    std::string params = text.substr(i + 2, end - i - 2);
    size_t start = 0;
    for (;;) {
      size_t semi = params.find(';', start);
      std::string p = params.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
      bool known = p == "0" || p == "1" || p == "5" ||
                   (p.size() == 2 && (p[0] == '3' || p[0] == '4') && p[1] >= '0' && p[1] <= '7');
      Require(known, "escape parameter outside 0, 1, 5, 30-37, 40-47");
      if (semi == std::string::npos) break;
      start = semi + 1;
    }
    i = end;
  }
  return plain;
}

// Every line ends in CR LF and is 78 characters wide without its escape
// sequences, but for `shortRows` rows of 65 (doors whose status is above 5).
inline void CheckLines(const std::string& plain, int shortRows) {
  Require(plain.size() >= 2 && plain.compare(plain.size() - 2, 2, "\r\n") == 0, "file does not end in CR LF");
  size_t start = 0;
  int shortSeen = 0;
  while (start < plain.size()) {
    size_t end = plain.find("\r\n", start);
    Require(end != std::string::npos, "line without CR LF");
    size_t width = end - start;
    if (width == 65) {
      ++shortSeen;
    } else {
      Require(width == 78, "line not 78 wide");
    }
    start = end + 2;
  }
  Require(shortSeen == shortRows, "wrong number of 65-wide rows");
}
