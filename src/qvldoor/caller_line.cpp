/*
 * Passes each operation on to the connection functions with the same connection, so Read, Peek and
 * Discard act on one stream.
 */
#include "qvldoor/caller_line.h"

bool ConnectionLine::ReadsAhead() const { return connection.socket; }

ReadResult ConnectionLine::Read(unsigned char* buffer, size_t size, int waitMilliseconds, size_t& got) {
  return ReadConnection(connection, buffer, size, waitMilliseconds, got);
}

ReadResult ConnectionLine::Peek(unsigned char* buffer, size_t size, int waitMilliseconds, size_t& got) {
  return PeekConnection(connection, buffer, size, waitMilliseconds, got);
}

void ConnectionLine::Discard(size_t count) { DiscardConnection(connection, count); }

bool ConnectionLine::Write(const std::string& bytes, int waitMilliseconds) {
  return WriteConnection(connection, bytes, waitMilliseconds);
}

// The steady clock never goes back, so setting the system's time can't upset a wait measured with
// it.
std::chrono::steady_clock::time_point ConnectionLine::Now() const { return std::chrono::steady_clock::now(); }
