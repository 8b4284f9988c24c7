// The line a caller's session reads keys from and sends screens to: the
// host's connection, or in the door's own tests a scripted caller. The line
// keeps the clock the session's waits count in, so that a scripted caller can
// let time pass without the test waiting for it.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "platform/connection.h"

struct CallerLine {
  virtual ~CallerLine() = default;
  // Whether bytes can be looked at before they are taken (a socket): what
  // the session has seen but not taken then stays on the line for the board.
  virtual bool ReadsAhead() const = 0;
  // As ReadConnection, PeekConnection, DiscardConnection and WriteConnection.
  virtual ReadResult Read(unsigned char* buffer, size_t size, int waitMilliseconds, size_t& got) = 0;
  virtual ReadResult Peek(unsigned char* buffer, size_t size, int waitMilliseconds, size_t& got) = 0;
  virtual void Discard(size_t count) = 0;
  virtual bool Write(const std::string& bytes, int waitMilliseconds) = 0;
  virtual std::chrono::steady_clock::time_point Now() const = 0;
};

// The host's connection as the caller's line, on the host's steady clock.
struct ConnectionLine : CallerLine {
  Connection connection;

  bool ReadsAhead() const override;
  ReadResult Read(unsigned char* buffer, size_t size, int waitMilliseconds, size_t& got) override;
  ReadResult Peek(unsigned char* buffer, size_t size, int waitMilliseconds, size_t& got) override;
  void Discard(size_t count) override;
  bool Write(const std::string& bytes, int waitMilliseconds) override;
  std::chrono::steady_clock::time_point Now() const override;
};
