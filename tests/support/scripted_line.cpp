/*
 * Plays a list of steps to the reader: blocks of keys, silences and actions, each consumed in
 * order from `at_`. Reading and peeking share one routine, which differs only in whether the bytes
 * count as taken; a peek is followed by a discard to move on. Waiting never sleeps but adds to
 * `elapsed_`, from which the clock is computed.
 */
#include "support/scripted_line.h"

#include <algorithm>
#include <cstring>
#include <utility>

ScriptedLine& ScriptedLine::Keys(const std::string& bytes) {
  // A step with neither bytes nor action is read as a silence, so empty keys add none.
  if (bytes.empty()) return *this;
  Step step;
  step.bytes = bytes;
  steps_.push_back(step);
  return *this;
}

ScriptedLine& ScriptedLine::Silence(int milliseconds) {
  Step step;
  step.silence = milliseconds;
  steps_.push_back(step);
  return *this;
}

ScriptedLine& ScriptedLine::Then(std::function<void()> action) {
  Step step;
  step.action = std::move(action);
  steps_.push_back(step);
  return *this;
}

std::string ScriptedLine::Left() const {
  std::string left;
  for (size_t i = at_; i < steps_.size(); ++i) left += steps_[i].bytes.substr(steps_[i].taken);
  return left;
}

size_t ScriptedLine::WrittenBefore(size_t n) const {
  // `n` counts down on key blocks only. The largest size_t comes back both for a block not yet
  // looked at and for one that does not exist.
  for (const Step& step : steps_)
    if (!step.bytes.empty() && n-- == 0) return step.writtenBefore;
  return static_cast<size_t>(-1);
}

std::chrono::milliseconds ScriptedLine::Elapsed() const { return elapsed_; }

bool ScriptedLine::ReadsAhead() const { return socket; }

ReadResult ScriptedLine::Take(unsigned char* buffer, size_t size, int waitMilliseconds, size_t& got, bool keep) {
  got = 0;
  long long wait = std::max(waitMilliseconds, 0);
  for (; at_ < steps_.size(); ++at_) {
    Step& step = steps_[at_];
    if (step.action) {
      // Moved out and cleared first, so it runs once; `step` is not used after the call, which may
      // add steps and move the vector.
      std::function<void()> action = std::move(step.action);
      step.action = nullptr;
      action();
      continue;
    }
    if (step.bytes.empty()) {
      // A wait equal to the silence gets past it. With a silence of 500, a wait of 200 times out
      // and leaves 300; a next wait of 400 uses those up and carries 100 on.
      if (wait < step.silence) {
        step.silence -= wait;
        elapsed_ += std::chrono::milliseconds(wait);
        return ReadResult::TimedOut;
      }
      elapsed_ += std::chrono::milliseconds(step.silence);
      wait -= step.silence;
      step.silence = 0;
      continue;
    }
    if (step.taken == step.bytes.size()) continue;
    // Set at the first look, peek or read, and kept after that.
    if (step.writtenBefore == static_cast<size_t>(-1)) step.writtenBefore = written.size();
    got = std::min(size, step.bytes.size() - step.taken);
    std::memcpy(buffer, step.bytes.data() + step.taken, got);
    if (!keep) step.taken += got;
    return ReadResult::Data;
  }
  if (!silentAtEnd) return ReadResult::Closed;
  elapsed_ += std::chrono::milliseconds(wait);
  return ReadResult::TimedOut;
}

ReadResult ScriptedLine::Read(unsigned char* buffer, size_t size, int waitMilliseconds, size_t& got) {
  return Take(buffer, size, waitMilliseconds, got, false);
}

ReadResult ScriptedLine::Peek(unsigned char* buffer, size_t size, int waitMilliseconds, size_t& got) {
  return Take(buffer, size, waitMilliseconds, got, true);
}

void ScriptedLine::Discard(size_t count) {
  // What a peek gave: bytes of the block the line is at.
  if (at_ < steps_.size()) steps_[at_].taken += std::min(count, steps_[at_].bytes.size() - steps_[at_].taken);
}

bool ScriptedLine::Write(const std::string& bytes, int waitMilliseconds) {
  // The subtraction gives the room left and cannot wrap, even when `takesAtMost` was lowered below
  // what is already written. A write that does not fit is refused whole.
  if (bytes.size() > takesAtMost - std::min(takesAtMost, written.size())) {
    if (stopsReading) {
      elapsed_ += std::chrono::milliseconds(waitMilliseconds);
      stalledWrites.push_back(waitMilliseconds);
    }
    return false;
  }
  written += bytes;
  return true;
}

std::chrono::steady_clock::time_point ScriptedLine::Now() const {
  return std::chrono::steady_clock::time_point(std::chrono::hours(1)) + elapsed_;
}
