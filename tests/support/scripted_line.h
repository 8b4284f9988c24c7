// A caller for the door's session in-process: what the caller types comes
// from a script, what the door sends is collected. Time is the line's own:
// a wait for a caller who sends nothing ends at once, the line's clock moved
// on by it, so an idle limit or a caller's time running out takes no time in
// a test.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "qvldoor/caller_line.h"

struct ScriptedLine : CallerLine {
  // `socket`: read ahead by peeking, as the door reads a socket; otherwise a
  // byte at a time, as it reads standard input or a terminal.
  explicit ScriptedLine(bool socket = true) : socket(socket) {}

  // The script, in order. Keys arrive as one block (a read or a peek gives
  // at most one block); a silence of `milliseconds` lets the door's waits
  // shorter than it time out; `action` is done when the door first waits for
  // what comes after it (another node changing the drive while the caller
  // is at a prompt). When the script is used up the caller hangs up, or
  // (`silentAtEnd`) sends nothing more.
  ScriptedLine& Keys(const std::string& bytes);
  ScriptedLine& Silence(int milliseconds);
  ScriptedLine& Then(std::function<void()> action);
  bool silentAtEnd = false;
  // The caller takes no more than this many bytes of what the door sends:
  // the write that would go past it fails (the line dropped).
  size_t takesAtMost = static_cast<size_t>(-1);
  // With `takesAtMost`: the caller is still there but has stopped reading,
  // so the write past it fails only once its whole wait has passed.
  bool stopsReading = false;
  // The waits of the writes that failed so, in milliseconds.
  std::vector<int> stalledWrites;

  // All the door sent, in order.
  std::string written;
  // The keys not taken by the door: what a board reads after it.
  std::string Left() const;
  // How much the door had sent when it first looked at block `n` (counted
  // from 0 among the blocks of keys): the screen the caller answered.
  size_t WrittenBefore(size_t n) const;
  // The line's clock: how long the call took.
  std::chrono::milliseconds Elapsed() const;

  bool ReadsAhead() const override;
  ReadResult Read(unsigned char* buffer, size_t size, int waitMilliseconds, size_t& got) override;
  ReadResult Peek(unsigned char* buffer, size_t size, int waitMilliseconds, size_t& got) override;
  void Discard(size_t count) override;
  bool Write(const std::string& bytes, int waitMilliseconds) override;
  std::chrono::steady_clock::time_point Now() const override;

 private:
  struct Step {
    std::string bytes;  // keys, or none for a silence or an action
    size_t taken = 0;
    size_t writtenBefore = static_cast<size_t>(-1);
    long long silence = 0;  // milliseconds still to go
    std::function<void()> action;
  };
  ReadResult Take(unsigned char* buffer, size_t size, int waitMilliseconds, size_t& got, bool keep);

  bool socket;
  std::vector<Step> steps_;
  size_t at_ = 0;  // the step the next read starts from
  std::chrono::milliseconds elapsed_{0};
};
