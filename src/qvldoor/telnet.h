// The caller's bytes as keys, and the door's bytes as the connection carries
// them. On a telnet connection the door speaks telnet itself: option
// negotiation and subnegotiation are read and dropped, IAC IAC is the byte
// 0xFF, and 0xFF is doubled on output. On every connection CR LF, CR NUL, a
// lone CR and a lone LF are each one Enter, given as '\r', and a NUL is no
// key at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct TelnetFilter {
  bool telnet = false;
  uint8_t state = 0;
  bool afterCr = false;
};

// Appends the keys in `bytes` to `keys`. Holds no more than its state between
// calls, however long a negotiation runs.
void FilterInput(TelnetFilter& filter, const unsigned char* bytes, size_t count, std::string& keys);

// The door's bytes as they go out: 0xFF doubled on a telnet connection.
std::string EscapeOutput(const std::string& bytes, bool telnet);

// What the door asks for at the start of a telnet connection: it echoes
// (WILL ECHO) and needs no go-aheads (WILL SUPPRESS-GO-AHEAD, DO
// SUPPRESS-GO-AHEAD), so that a telnet client sends each key as it is typed.
extern const char kTelnetGreeting[9];
