// One caller's session: keys in through the telnet filter and the escape
// sequence reader, screens out in the caller's character set, and the ends
// that do not wait for the caller: the connection dropped, no key for the
// idle limit, the caller's time on the board used up. It reads and writes
// through a CallerLine: the host's connection, or a scripted caller.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "platform/connection.h"
#include "qvldoor/caller_line.h"
#include "qvldoor/charset.h"
#include "qvldoor/line_input.h"
#include "qvldoor/telnet.h"

enum class SessionEnd { None, Dropped, Idle, TimeUp };

struct Session {
  Session() = default;
  Session(const Session&) = delete;  // `line` may point into it
  Session& operator=(const Session&) = delete;

  ConnectionLine hostLine;  // the line of a session started on the host's connection
  CallerLine* line = nullptr;
  TelnetFilter filter;
  KeyReader reader;
  Charset charset = Charset::Cp437;
  // Keys of the one byte taken last, not yet used. The door takes a byte at
  // a time: what the caller typed after the call's last key is left on the
  // connection for the board. A socket is read ahead by peeking: the bytes
  // seen but not yet taken stay on it.
  std::string keys;
  size_t next = 0;
  std::string peeked;
  size_t peekedTaken = 0;
  int idleMilliseconds = 300000;
  std::chrono::steady_clock::time_point timeUp;   // on the line's clock, as are the others
  std::chrono::steady_clock::time_point lastKey;  // the idle limit counts from here
  // A hot key was taken: the Enter a line client sends after it is dropped.
  bool afterHotKey = false;
  std::chrono::steady_clock::time_point hotKeyAt;
  std::chrono::steady_clock::time_point arrivedAt;  // of the bytes the keys come from
  SessionEnd ended = SessionEnd::None;
  // What the door wrote since it last waited for a key: its line ends (the
  // rows a page holds), and the caller's current line as shown, written
  // again under a warning.
  int lineEnds = 0;
  std::string currentLine;
  // A key the door took and gave back: the next one read (a digit typed at
  // the More prompt goes to the slot prompt after it).
  int heldKey = -1;
  // The warnings before the idle limit (cancelled by a key) and when the
  // caller's time runs short, each given once.
  bool idleWarned = false;
  bool timeWarned = false;
};

// The caller's time left and the idle limit are warned of this early: the
// idle limit half its length before, at most 30 seconds (none for a limit of
// a second); the time left at 2 minutes.
constexpr int kLongestIdleWarningSeconds = 30;
constexpr int kTimeWarningSeconds = 120;
int IdleWarningSeconds(int idleSeconds);

// Starts the session on `line`, which outlives it: the telnet greeting where
// the line is telnet. `secondsLeft` is the caller's time on the board.
void StartSession(Session& session, CallerLine& line, bool telnet, Charset charset, int idleSeconds, long secondsLeft);
// As above, on the host's open connection.
void StartSession(Session& session, const Connection& connection, bool telnet, Charset charset, int idleSeconds,
                  long secondsLeft);

// Leaves the connection to the board: what the caller typed after the last
// key the door took stays on it.
void FinishSession(Session& session);

// Sends `bytes` (code page 437) in the caller's character set; false (and
// the session ended) when the caller is gone. A caller who stops taking what
// is sent holds the line no longer than the idle limit or the time left,
// whichever ends first, and the session ends as that one does.
bool Send(Session& session, const std::string& bytes);

// The caller's time left on the line's clock, in whole minutes rounded up.
long MinutesLeft(const Session& session);

// The next key, escape sequences dropped, or -1 when the session has ended;
// an idle caller or one whose time is up is told so first.
int NextKey(Session& session);

// Waits up to `milliseconds` for a key and takes it; false when none came
// (or the session ended).
bool AwaitKey(Session& session, int milliseconds);

// A line typed into a field of at most `limit` characters (digits only when
// asked), echoed as it is typed; false when the session ended meanwhile.
bool ReadField(Session& session, size_t limit, bool digitsOnly, std::string& text);

// One of `choices` (upper-case letters; the lower-case ones count), other
// keys ignored; 0 when the session ended. A CR or LF that comes right after
// it is not a key.
char ReadChoice(Session& session, const std::string& choices);
