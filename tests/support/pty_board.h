// A board that runs the door on a pseudo-terminal of its own, as forkpty
// leaves it (line mode) or set raw, the caller's keys typed one after another
// as a person types them; POSIX hosts only.
#pragma once

#include <string>
#include <vector>

struct Ran {
  std::string out;  // what the caller saw
  int exit = -1;
};

// The board's side of a pseudo-terminal: the door (`command`) started on it
// with forkpty in `drive`, the terminal left in forkpty's line mode or set
// `raw`, a key of `keys` every 50 ms once the door has said something; 15
// seconds at most.
Ran RunOnPty(const std::string& drive, const std::vector<std::string>& command, const std::vector<std::string>& keys,
             bool raw);

// How often `part` stands in `text`.
size_t Count(const std::string& text, const std::string& part);
