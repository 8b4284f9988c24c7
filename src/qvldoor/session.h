// One caller's session: keys in through the telnet filter, screens out, and
// the ends that do not wait for the caller: the connection dropped, no key
// for the idle limit, the caller's time on the board used up.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "platform/connection.h"
#include "qvldoor/telnet.h"

enum class SessionEnd { None, Dropped, Idle, TimeUp };

struct Session {
  Connection connection;
  TelnetFilter filter;
  std::string keys;  // read and filtered, not yet taken: one read's worth at most
  size_t next = 0;
  int idleMilliseconds = 300000;
  std::chrono::steady_clock::time_point timeUp;
  SessionEnd ended = SessionEnd::None;
};

// Starts the session on an open connection: the telnet greeting where the
// line is telnet. `secondsLeft` is the caller's time on the board.
void StartSession(Session& session, const Connection& connection, bool telnet, int idleSeconds, long secondsLeft);

// Sends `bytes`; false (and the session ended) when the caller is gone.
bool Send(Session& session, const std::string& bytes);

// The next key, or -1 when the session has ended; an idle caller or one whose
// time is up is told so first.
int NextKey(Session& session);

// A line typed into a field of at most `limit` characters (digits only when
// asked), echoed as it is typed; false when the session ended meanwhile.
bool ReadField(Session& session, size_t limit, bool digitsOnly, std::string& text);

// One of `choices` (upper-case letters; the lower-case ones count), other
// keys ignored; 0 when the session ended.
char ReadChoice(Session& session, const std::string& choices);
