#include "qvldoor/session.h"

#include <algorithm>

#include "qvldoor/screens.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long the door waits for a caller to take what it sends.
constexpr int kSendWaitMilliseconds = 60000;
// A terminal sends an escape sequence in one go: one left unfinished this
// long is given up, and the keys after it count.
constexpr int kSequenceMilliseconds = 1000;
// A line client sends a hot key's Enter with it; one this long after is a key.
constexpr int kHotKeyEnterMilliseconds = 300;

void EndSession(Session& session, SessionEnd end, const char* goodbye) {
  if (session.ended != SessionEnd::None) return;
  session.ended = end;
  if (goodbye != nullptr)
    session.line->Write(EscapeOutput(ForCaller(goodbye, session.charset), session.filter.telnet), 5000);
}

long long MillisecondsUntil(Clock::time_point then, Clock::time_point now) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(then - now).count();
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
  }
  byte = static_cast<unsigned char>(session.peeked[session.peekedTaken++]);
  got = 1;
  return ReadResult::Data;
}

// The next key, or -1 when the session ended, or -2 when `until` (if given)
// came first.
int WaitForKey(Session& session, const Clock::time_point* until) {
  for (;;) {
    while (session.next < session.keys.size()) {
      int key = TakeKey(session.reader, static_cast<unsigned char>(session.keys[session.next++]));
      if (key < 0) continue;
      bool afterHotKey = session.afterHotKey;
      session.afterHotKey = false;
      if (afterHotKey && key == '\r') continue;
      return key;
    }
    session.keys.clear();
    session.next = 0;
    if (session.ended != SessionEnd::None) return -1;

    Clock::time_point now = session.line->Now();
    long long timeLeft = MillisecondsUntil(session.timeUp, now);
    long long idleLeft = MillisecondsUntil(session.lastKey + std::chrono::milliseconds(session.idleMilliseconds), now);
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
    long long wait = std::min(timeLeft, idleLeft);
    // Shorter waits that end no session: each ends a state, not the call.
    long long shorter = -1, shorterForHotKey = -1;
    if (InSequence(session.reader)) shorter = kSequenceMilliseconds;
    if (session.afterHotKey) {
      shorterForHotKey =
          std::max(0LL, MillisecondsUntil(session.hotKeyAt + std::chrono::milliseconds(kHotKeyEnterMilliseconds), now));
      if (shorter < 0 || shorterForHotKey < shorter) shorter = shorterForHotKey;
    }
    long long keyLeft = until != nullptr ? std::max(0LL, MillisecondsUntil(*until, now)) : -1;
    if (keyLeft >= 0 && (shorter < 0 || keyLeft < shorter)) shorter = keyLeft;
    bool shortWait = shorter >= 0 && shorter < wait;
    if (shortWait) wait = shorter;

    unsigned char byte = 0;
    size_t got = 0;
    switch (TakeByte(session, byte, static_cast<int>(wait), got)) {
      case ReadResult::Data:
        FilterInput(session.filter, &byte, got, session.keys);
        // Telnet's answers, commands sent as they are.
        if (!session.filter.replies.empty()) {
          if (!session.line->Write(session.filter.replies, kSendWaitMilliseconds))
            EndSession(session, SessionEnd::Dropped, nullptr);
          session.filter.replies.clear();
        }
        // Only a key holds the line: not a telnet command, nor a NUL.
        if (!session.keys.empty()) session.lastKey = session.line->Now();
        break;
      case ReadResult::TimedOut:
        if (!shortWait) {
          if (wait == timeLeft) {
            EndSession(session, SessionEnd::TimeUp, kTimeUpGoodbye);
          } else {
            EndSession(session, SessionEnd::Idle, kIdleGoodbye);
          }
          break;
        }
        if (until != nullptr && session.line->Now() >= *until) return -2;
        if (session.afterHotKey && wait == shorterForHotKey) {
          session.afterHotKey = false;  // no Enter came with the hot key
        } else if (InSequence(session.reader)) {
          session.reader = KeyReader{session.reader.utf8, 0, 0};  // given up
        }
        break;
      case ReadResult::Closed:
        EndSession(session, SessionEnd::Dropped, nullptr);
        break;
    }
  }
}

}  // namespace

void StartSession(Session& session, CallerLine& line, bool telnet, Charset charset, int idleSeconds,
                  long secondsLeft) {
  session.line = &line;
  session.filter = TelnetFilter{};
  session.filter.telnet = telnet;
  session.reader = KeyReader{};
  session.reader.utf8 = charset == Charset::Utf8;
  session.charset = charset;
  session.idleMilliseconds = idleSeconds * 1000;
  session.lastKey = line.Now();
  session.timeUp = session.lastKey + std::chrono::seconds(secondsLeft);
  // Commands, not data: sent as they are.
  if (telnet && !line.Write(std::string(kTelnetGreeting, sizeof kTelnetGreeting), kSendWaitMilliseconds))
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

bool Send(Session& session, const std::string& bytes) {
  if (session.ended != SessionEnd::None) return false;
  if (session.line->Write(EscapeOutput(ForCaller(bytes, session.charset), session.filter.telnet),
                          kSendWaitMilliseconds))
    return true;
  session.ended = SessionEnd::Dropped;
  return false;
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
      session.hotKeyAt = session.line->Now();
    }
    return static_cast<char>(key);
  }
}
