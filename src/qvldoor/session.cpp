#include "qvldoor/session.h"

#include "qvldoor/line_input.h"
#include "qvldoor/screens.h"

namespace {

// How long the door waits for a caller to take what it sends.
constexpr int kSendWaitMilliseconds = 60000;

void EndSession(Session& session, SessionEnd end, const char* goodbye) {
  if (session.ended != SessionEnd::None) return;
  session.ended = end;
  if (goodbye != nullptr) WriteConnection(session.connection, EscapeOutput(goodbye, session.filter.telnet), 5000);
}

}  // namespace

void StartSession(Session& session, const Connection& connection, bool telnet, int idleSeconds, long secondsLeft) {
  session.connection = connection;
  session.filter = TelnetFilter{};
  session.filter.telnet = telnet;
  session.idleMilliseconds = idleSeconds * 1000;
  session.timeUp = std::chrono::steady_clock::now() + std::chrono::seconds(secondsLeft);
  // Commands, not data: sent as they are.
  if (telnet && !WriteConnection(session.connection, std::string(kTelnetGreeting, sizeof kTelnetGreeting),
                                 kSendWaitMilliseconds))
    session.ended = SessionEnd::Dropped;
}

bool Send(Session& session, const std::string& bytes) {
  if (session.ended != SessionEnd::None) return false;
  if (WriteConnection(session.connection, EscapeOutput(bytes, session.filter.telnet), kSendWaitMilliseconds))
    return true;
  session.ended = SessionEnd::Dropped;
  return false;
}

int NextKey(Session& session) {
  while (session.ended == SessionEnd::None && session.next >= session.keys.size()) {
    session.keys.clear();
    session.next = 0;
    auto now = std::chrono::steady_clock::now();
    long long left = std::chrono::duration_cast<std::chrono::milliseconds>(session.timeUp - now).count();
    if (left <= 0) {
      EndSession(session, SessionEnd::TimeUp, kTimeUpGoodbye);
      break;
    }
    bool idleFirst = session.idleMilliseconds <= left;
    int wait = idleFirst ? session.idleMilliseconds : static_cast<int>(left);
    unsigned char buffer[4096];
    size_t got = 0;
    switch (ReadConnection(session.connection, buffer, sizeof buffer, wait, got)) {
      case ReadResult::Data:
        FilterInput(session.filter, buffer, got, session.keys);
        break;
      case ReadResult::TimedOut:
        if (idleFirst) {
          EndSession(session, SessionEnd::Idle, kIdleGoodbye);
        } else {
          EndSession(session, SessionEnd::TimeUp, kTimeUpGoodbye);
        }
        break;
      case ReadResult::Closed:
        EndSession(session, SessionEnd::Dropped, nullptr);
        break;
    }
  }
  if (session.ended != SessionEnd::None) return -1;
  return static_cast<unsigned char>(session.keys[session.next++]);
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
  KeyReader reader;
  for (;;) {
    int key = NextKey(session);
    if (key < 0) return 0;
    key = TakeKey(reader, static_cast<unsigned char>(key));
    if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
    if (key > 0 && choices.find(static_cast<char>(key)) != std::string::npos) return static_cast<char>(key);
  }
}
