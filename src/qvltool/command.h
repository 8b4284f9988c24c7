// What every qvltool command says and ends with: its exit codes, its messages
// on standard error, and the checks of its arguments that several share.
#pragma once

#include <string>

#include "platform/status.h"

constexpr int kDone = 0;
constexpr int kBadInput = 1;
constexpr int kUsage = 2;
constexpr int kMadeButThen = 4;  // the edit is made, but a step after it failed

// The failure said as "qvltool: MESSAGE"; kBadInput.
int Fail(const std::string& message);
int Fail(const Status& status);

// What a command ends with: done, or its failure said.
int Ended(const Status& status);

// A step after the commit failed: the edit stands, and the message says so
// first, so that it is not made a second time.
int MadeButThen(const std::string& made, const std::string& error);

void Warn(const std::string& message);

// Standard output flushed: done, or the failure to write it said.
int StandardOutputWritten();

// A command's step that may end it: `failed` when it did, `exitCode` then
// saying with what (its message said already); a step that went through
// leaves the command going on.
struct Step {
  bool failed = false;
  int exitCode = kDone;
};
inline Step Going() { return {}; }
inline Step Ending(int exitCode) { return {true, exitCode}; }
inline Step Stopping(const std::string& message) { return Ending(Fail(message)); }

// An argument as a message repeats it: cut to a readable length.
std::string Quoted(const std::string& text);

// A directory argument that names no directory is a slip on the command line
// (a word in the wrong place, say), named as such before a drive is looked for.
// `isNeither` says what else the word could have been ("neither a slot, an
// amount nor"), or "not".
Step RefuseNoDirectory(const std::string& dir, const std::string& isNeither);
