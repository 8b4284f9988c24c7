// The caller's bytes as keys, and the door's bytes as the connection carries
// them. On a telnet connection the door speaks telnet itself: it answers
// option negotiation as RFC 854 and 1143 have it (below), drops
// subnegotiation, takes IAC IAC as the byte 0xFF and doubles 0xFF on output. On every connection CR LF, CR NUL, a
// lone CR and a lone LF are each one Enter, given as '\r', and a NUL is no
// key at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Where an option stands, on the door's side (`us`) and the caller's
// (`him`): off, on, asked for by the door and not yet answered, or off and
// refused once.
enum TelnetOptionState : uint8_t { kOptionOff, kOptionOn, kOptionAsked, kOptionRefused };

struct TelnetFilter {
  TelnetFilter();
  bool telnet = false;
  uint8_t state = 0;
  uint8_t verb = 0;  // WILL, WONT, DO or DONT, until its option byte
  bool afterCr = false;
  TelnetOptionState us[256];
  TelnetOptionState him[256];
  // Answers to the caller's requests, for the connection as they are.
  std::string replies;
};

// Appends the keys in `bytes` to `keys`, and to `filter.replies` the
// answers the caller's requests need: an option the door uses (it echoes and
// suppresses go-aheads, and lets the caller suppress them) is agreed to, any
// other is refused (DONT, WONT) once, and only a change of state is
// answered, so that no request, however often it comes, is answered twice
// and no two programs loop. Holds no more than its state between calls,
// however long a negotiation runs.
void FilterInput(TelnetFilter& filter, const unsigned char* bytes, size_t count, std::string& keys);

// The door's bytes as they go out: 0xFF doubled on a telnet connection.
std::string EscapeOutput(const std::string& bytes, bool telnet);

// What the door asks for at the start of a telnet connection: it echoes
// (WILL ECHO) and needs no go-aheads (WILL SUPPRESS-GO-AHEAD, DO
// SUPPRESS-GO-AHEAD), so that a telnet client sends each key as it is typed.
extern const char kTelnetGreeting[9];
