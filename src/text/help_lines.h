// The lines of a program's --help fitted to a terminal's width: a line too
// long is broken between words, its continuations indented to where its
// description begins (the first text after a run of blanks), or to its own
// indent. CLI11 writes each description on one line, however long.
#pragma once

#include <string>

inline std::string FitHelpLines(const std::string& help, size_t width) {
  std::string out;
  size_t start = 0;
  while (start < help.size()) {
    size_t end = help.find('\n', start);
    if (end == std::string::npos) end = help.size();
    std::string line = help.substr(start, end - start);
    start = end + 1;
    if (line.size() > width) {
      size_t indent = line.find_first_not_of(' ');
      size_t gap = line.find("  ", indent);
      size_t hang = gap == std::string::npos ? std::string::npos : line.find_first_not_of(' ', gap);
      if (hang == std::string::npos || hang + 20 > width) hang = indent;
      std::string rest = line.substr(hang);
      line.resize(hang);
      size_t room = width - hang;
      bool first = true;
      while (rest.size() > room) {
        size_t cut = rest.rfind(' ', room);
        if (cut == std::string::npos || cut == 0) cut = rest.find(' ');
        if (cut == std::string::npos) break;
        line += (first ? "" : "\n" + std::string(hang, ' ')) + rest.substr(0, cut);
        rest.erase(0, rest.find_first_not_of(' ', cut));
        first = false;
      }
      line += (first ? "" : "\n" + std::string(hang, ' ')) + rest;
    }
    out += line;
    if (end < help.size()) out += '\n';
  }
  return out;
}
