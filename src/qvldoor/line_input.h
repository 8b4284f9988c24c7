// A caller's typing into a field, key by key: bounded in length, digits only
// where a number is asked, backspace never past the field's start, control
// characters and escape sequences (a terminal's arrow and function keys)
// dropped. Pure: the echo is given back for the session to send.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Drops escape sequences from a stream of keys: ESC and the byte after it,
// and a CSI sequence (ESC [) up to its final byte, however long.
struct KeyReader {
  uint8_t state = 0;
};
// The key `byte` stands for, or -1 when it is part of an escape sequence.
int TakeKey(KeyReader& reader, unsigned char byte);

struct LineInput {
  size_t limit = 0;
  bool digitsOnly = false;
  std::string text;
  KeyReader keys;
};

enum class LineEvent { Typing, Entered };

// Takes one key (Enter is '\r'); appends to `echo` what the caller's screen
// should show for it.
LineEvent FeedLine(LineInput& line, unsigned char key, std::string& echo);
