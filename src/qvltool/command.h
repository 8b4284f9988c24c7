// What every qvltool command ends with: its exit codes, the value its end
// travels up in to qvltool's main, and the checks of its arguments that
// several share.
#pragma once

#include <string>
#include <vector>

#include "platform/status.h"

constexpr int kDone = 0;
constexpr int kBadInput = 1;
constexpr int kUsage = 2;
constexpr int kMadeButThen = 4;  // the edit is made, but a step after it failed

// How a command, or a step of one, ended. Only qvltool's main says it, on
// standard error after all the command wrote itself, and exits with its code.
enum class Ending {
  None,         // nothing ended: a step went through, or the command did
  Failed,       // "qvltool: MESSAGE"; kBadInput
  MadeButThen,  // the edit stands, a step after its commit failed; kMadeButThen
  Lines,        // lines said as they are (a document's errors); kBadInput
  Reported,     // the command's report on standard output said it all; the exit code alone
};

struct [[nodiscard]] Outcome {
  Ending ending = Ending::None;
  int exitCode = kDone;
  std::string message;             // Failed; MadeButThen: the error of the step after
  std::string made;                // MadeButThen: the edit that stands
  std::vector<std::string> lines;  // Lines

  bool ended() const { return ending != Ending::None; }
};

// A step that leaves the command going on, or a command that went through.
inline Outcome Going() { return {}; }

// A failure, said as "qvltool: MESSAGE".
Outcome Fail(std::string message);
Outcome Fail(const Status& status);

// Done, or the status's failure.
Outcome Ended(const Status& status);

// A step after the commit failed: the edit stands, and the message says so
// first, so that it is not made a second time.
Outcome MadeButThen(std::string made, std::string error);

// Failures of their own lines, each said as it is.
Outcome FailLines(std::vector<std::string> lines);

// A report on standard output that says why: only the exit code is left.
Outcome Reported(int exitCode);

// The message of a failure to say, in the words main says it (each line ends
// in "\n"); empty where there is none.
std::string Said(const Outcome& outcome);

// A warning while the command goes on, said at once: it is not the command's end.
void Warn(const std::string& message);

// Standard output flushed: done, or the failure to write it.
Outcome StandardOutputWritten();

// An argument as a message repeats it: cut to a readable length.
std::string Quoted(const std::string& text);

// A directory argument that names no directory is a slip on the command line
// (a word in the wrong place, say), named as such before a drive is looked for.
// `isNeither` says what else the word could have been ("neither a slot, an
// amount nor"), or "not".
Outcome RefuseNoDirectory(const std::string& dir, const std::string& isNeither);

// A directory on a share that cannot be reached (Windows' \\server\share),
// said so by every command that takes one, not as a directory that is not
// there. `what` names it ("bulletin_dir \\SRV\GONE", "'\\SRV\GONE\DRIVE'");
// empty where the path is on no such share.
std::string UnreachableShareSaid(const std::string& what, const std::string& path);
