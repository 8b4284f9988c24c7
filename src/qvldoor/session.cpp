#include "qvldoor/session.h"

#include <algorithm>

#include "qvldoor/screens.h"

namespace {

using Clock = std::chrono::steady_clock;

// A terminal sends an escape sequence in one go: one left unfinished this
// long is given up, and the keys after it count.
constexpr int kSequenceMilliseconds = 1000;
// A line client sends a hot key's Enter with it: the Enter is there when the
// door next looks for a key. One that comes later than this after the hot
// key, or after the door began to wait again (typed at the next prompt), is
// a key.
constexpr int kHotKeyEnterMilliseconds = 300;
constexpr int kAlreadyThereMilliseconds = 20;
// What the door waits at most for a goodbye to be taken.
constexpr int kGoodbyeMilliseconds = 5000;

void EndSession(Session& session, SessionEnd end, const char* goodbye) {
  if (session.ended != SessionEnd::None) return;
  session.ended = end;
  if (goodbye != nullptr)
    session.line->Write(EscapeOutput(ForCaller(goodbye, session.charset), session.filter.telnet), kGoodbyeMilliseconds);
}

long long MillisecondsUntil(Clock::time_point then, Clock::time_point now) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(then - now).count();
}

Clock::time_point IdleEnd(const Session& session) {
  return session.lastKey + std::chrono::milliseconds(session.idleMilliseconds);
}

// One byte from the caller, waiting at most `wait` for it.
ReadResult TakeByte(Session& session, unsigned char& byte, int wait, size_t& got) {
  CallerLine& line = *session.line;
  if (!line.ReadsAhead()) return line.Read(&byte, 1, wait, got);
  if (session.peekedTaken == session.peeked.size()) {
    line.Discard(session.peeked.size());
    session.peeked.clear();
    session.peekedTaken = 0;
    unsigned char buffer[4096];
    size_t seen = 0;
    ReadResult result = line.Peek(buffer, sizeof buffer, wait, seen);
    if (result != ReadResult::Data) return result;
    session.peeked.assign(reinterpret_cast<const char*>(buffer), seen);
    session.arrivedAt = line.Now();
  }
  byte = static_cast<unsigned char>(session.peeked[session.peekedTaken++]);
  got = 1;
  return ReadResult::Data;
}

// A warning on a line of its own, and the caller's line as it was under it.
void Warn(Session& session, const std::string& warning) {
  std::string again = session.currentLine;
  Send(session, "\r\n" + warning + "\r\n" + again);
}

// Why a wait is shorter than the session's limits.
enum class Shorter { None, Sequence, HotKey, Until, IdleWarning, TimeWarning };

// The next key, or -1 when the session ended, or -2 when `until` (if given)
// came first.
int WaitForKey(Session& session, const Clock::time_point* until) {
  session.lineEnds = 0;  // the caller has the screen as it stands
  Clock::time_point hotKeyEnds = std::min(session.hotKeyAt + std::chrono::milliseconds(kHotKeyEnterMilliseconds),
                                          session.line->Now() + std::chrono::milliseconds(kAlreadyThereMilliseconds));
  if (session.heldKey >= 0) {
    int key = session.heldKey;
    session.heldKey = -1;
    return key;
  }
  for (;;) {
    while (session.next < session.keys.size()) {
      int key = TakeKey(session.reader, static_cast<unsigned char>(session.keys[session.next++]));
      if (key < 0) continue;
      bool afterHotKey = session.afterHotKey && session.arrivedAt <= hotKeyEnds;
      session.afterHotKey = false;
      if (afterHotKey && key == '\r') continue;
      return key;
    }
    session.keys.clear();
    session.next = 0;
    if (session.ended != SessionEnd::None) return -1;

    Clock::time_point now = session.line->Now();
    long long timeLeft = MillisecondsUntil(session.timeUp, now);
    long long idleLeft = MillisecondsUntil(IdleEnd(session), now);
    // A wait of its own (the last screen's) ends at its time, not the call's.
    if (until != nullptr) timeLeft = idleLeft = std::max(1LL, MillisecondsUntil(*until, now) + 1);
    if (timeLeft <= 0) {
      EndSession(session, SessionEnd::TimeUp, kTimeUpGoodbye);
      continue;
    }
    if (idleLeft <= 0) {
      EndSession(session, SessionEnd::Idle, kIdleGoodbye);
      continue;
    }
    // The warnings, when their time comes: not under the last screen.
    long long idleWarning = -1, timeWarning = -1;
    int warningSeconds = IdleWarningSeconds(session.idleMilliseconds / 1000);
    if (until == nullptr && !session.idleWarned && warningSeconds > 0) {
      idleWarning = idleLeft - warningSeconds * 1000LL;
      if (idleWarning <= 0) {
        session.idleWarned = true;
        Warn(session, IdleWarning(warningSeconds));
        continue;
      }
    }
    if (until == nullptr && !session.timeWarned) {
      timeWarning = timeLeft - kTimeWarningSeconds * 1000LL;
      if (timeWarning <= 0) {
        session.timeWarned = true;
        Warn(session, TimeWarning(MinutesLeft(session)));
        continue;
      }
    }
    long long wait = std::min(timeLeft, idleLeft);
    // Shorter waits that end no session: each ends a state, not the call.
    Shorter why = Shorter::None;
    auto consider = [&](long long milliseconds, Shorter reason) {
      if (milliseconds >= 0 && milliseconds < wait) {
        wait = milliseconds;
        why = reason;
      }
    };
    if (InSequence(session.reader)) consider(kSequenceMilliseconds, Shorter::Sequence);
    if (session.afterHotKey) consider(std::max(0LL, MillisecondsUntil(hotKeyEnds, now)), Shorter::HotKey);
    if (until != nullptr) consider(std::max(0LL, MillisecondsUntil(*until, now)), Shorter::Until);
    consider(idleWarning, Shorter::IdleWarning);
    consider(timeWarning, Shorter::TimeWarning);

    unsigned char byte = 0;
    size_t got = 0;
    switch (TakeByte(session, byte, static_cast<int>(wait), got)) {
      case ReadResult::Data:
        if (!session.line->ReadsAhead()) session.arrivedAt = session.line->Now();
        FilterInput(session.filter, &byte, got, session.keys);
        // Telnet's answers, commands sent as they are.
        if (!session.filter.replies.empty()) {
          if (!session.line->Write(session.filter.replies, kGoodbyeMilliseconds))
            EndSession(session, SessionEnd::Dropped, nullptr);
          session.filter.replies.clear();
        }
        // Only a key holds the line: not a telnet command, nor a NUL. It
        // cancels the idle warning.
        if (!session.keys.empty()) {
          session.lastKey = session.line->Now();
          session.idleWarned = false;
        }
        break;
      case ReadResult::TimedOut:
        switch (why) {
          case Shorter::None:
            if (wait == timeLeft) {
              EndSession(session, SessionEnd::TimeUp, kTimeUpGoodbye);
            } else {
              EndSession(session, SessionEnd::Idle, kIdleGoodbye);
            }
            break;
          case Shorter::Until:
            if (session.line->Now() >= *until) return -2;
            break;
          case Shorter::HotKey:
            session.afterHotKey = false;  // no Enter came with the hot key
            break;
          case Shorter::Sequence:
            session.reader = KeyReader{session.reader.utf8, 0, 0};  // given up
            break;
          case Shorter::IdleWarning:
          case Shorter::TimeWarning:
            break;  // warned at the top
        }
        break;
      case ReadResult::Closed:
        EndSession(session, SessionEnd::Dropped, nullptr);
        break;
    }
  }
}

}  // namespace

void StartSession(Session& session, CallerLine& line, bool telnet, Charset charset, int idleSeconds, long secondsLeft) {
  session.line = &line;
  session.filter = TelnetFilter{};
  session.filter.telnet = telnet;
  session.reader = KeyReader{};
  session.reader.utf8 = charset == Charset::Utf8;
  session.charset = charset;
  session.idleMilliseconds = idleSeconds * 1000;
  session.lastKey = line.Now();
  session.timeUp = session.lastKey + std::chrono::seconds(secondsLeft);
  // A caller who starts with little time sees it at the menu.
  session.timeWarned = secondsLeft <= kTimeWarningSeconds;
  // Commands, not data: sent as they are.
  if (telnet && !line.Write(std::string(kTelnetGreeting, sizeof kTelnetGreeting),
                            static_cast<int>(std::clamp(secondsLeft * 1000, 1L, 1000L * idleSeconds))))
    session.ended = SessionEnd::Dropped;
}

void StartSession(Session& session, const Connection& connection, bool telnet, Charset charset, int idleSeconds,
                  long secondsLeft) {
  session.hostLine.connection = connection;
  StartSession(session, session.hostLine, telnet, charset, idleSeconds, secondsLeft);
}

void FinishSession(Session& session) {
  if (session.line->ReadsAhead()) session.line->Discard(session.peekedTaken);
  session.peeked.clear();
  session.peekedTaken = 0;
}

int IdleWarningSeconds(int idleSeconds) { return std::min(kLongestIdleWarningSeconds, idleSeconds / 2); }

long MinutesLeft(const Session& session) {
  long long left = MillisecondsUntil(session.timeUp, session.line->Now());
  return left <= 0 ? 0 : static_cast<long>((left + 59999) / 60000);
}

bool Send(Session& session, const std::string& bytes) {
  if (session.ended != SessionEnd::None) return false;
  // No longer than the caller's time or the idle limit allows.
  Clock::time_point now = session.line->Now();
  long long timeLeft = MillisecondsUntil(session.timeUp, now), idleLeft = MillisecondsUntil(IdleEnd(session), now);
  long long wait = std::max(1LL, std::min(timeLeft, idleLeft));
  if (!session.line->Write(EscapeOutput(ForCaller(bytes, session.charset), session.filter.telnet),
                           static_cast<int>(wait))) {
    // A caller who took nothing for the whole wait has stopped reading: the
    // limit that came first ends the call (no goodbye can reach them).
    bool waitedOut = MillisecondsUntil(session.line->Now(), now) >= wait - 50;
    session.ended = !waitedOut ? SessionEnd::Dropped : timeLeft <= idleLeft ? SessionEnd::TimeUp : SessionEnd::Idle;
    return false;
  }
  for (char c : bytes)
    if (c == '\n') ++session.lineEnds;
  size_t end = bytes.rfind('\n');
  if (end == std::string::npos) {
    session.currentLine += bytes;
  } else {
    session.currentLine = bytes.substr(end + 1);
  }
  // Echoes of a field typed into and wiped again never grow it past a line.
  if (session.currentLine.size() > 1024) session.currentLine.erase(0, session.currentLine.size() - 1024);
  return true;
}

int NextKey(Session& session) { return WaitForKey(session, nullptr); }

bool AwaitKey(Session& session, int milliseconds) {
  Clock::time_point until = session.line->Now() + std::chrono::milliseconds(milliseconds);
  return WaitForKey(session, &until) >= 0;
}

bool ReadField(Session& session, size_t limit, bool digitsOnly, std::string& text) {
  LineInput line;
  line.limit = limit;
  line.digitsOnly = digitsOnly;
  for (;;) {
    int key = NextKey(session);
    if (key < 0) return false;
    std::string echo;
    LineEvent event = FeedLine(line, static_cast<unsigned char>(key), echo);
    if (!echo.empty() && !Send(session, echo)) return false;
    if (event == LineEvent::Entered) {
      text = line.text;
      return true;
    }
  }
}

char ReadChoice(Session& session, const std::string& choices) {
  for (;;) {
    int key = NextKey(session);
    if (key < 0) return 0;
    if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
    if (choices.find(static_cast<char>(key)) == std::string::npos) continue;
    if (key != '\r') {
      session.afterHotKey = true;
      session.hotKeyAt = session.arrivedAt;
    }
    return static_cast<char>(key);
  }
}
