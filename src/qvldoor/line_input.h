// A caller's typing into a field, key by key: bounded in length, digits only
// where a number is asked, backspace never past the field's start, control
// characters and escape sequences (a terminal's arrow and function keys)
// dropped. Pure: the echo is given back for the session to send.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Drops escape sequences from a stream of keys, whole, in every form of
// ECMA-48: ESC and a final byte, ESC with intermediate bytes (ESC ( B), the
// single shifts (ESC N, ESC O and the byte after), a control sequence (CSI,
// ESC [ or 0x9B) up to its final byte, and a control string (OSC, DCS, SOS,
// PM, APC) up to its terminator (ST, and BEL after an OSC), however long. A
// byte that cannot belong where it stands ends the sequence and counts as
// itself. The 8-bit introducers are raw bytes from a code-page-437 caller and
// U+0080 to U+009F from a UTF-8 one, whose other characters past ASCII are
// dropped whole too: no field takes them.
struct KeyReader {
  bool utf8 = false;
  uint8_t state = 0;
  uint8_t continuations = 0;  // UTF-8 bytes still to come of a character
};
// The key `byte` stands for, or -1 when it is part of an escape sequence (or
// of a character past ASCII).
int TakeKey(KeyReader& reader, unsigned char byte);
// Whether a sequence (or a character) has begun and not ended: the session
// gives it up after a short while so that it cannot swallow the keys after it.
bool InSequence(const KeyReader& reader);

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
