/*
 * Builds the Outcome values that commands and their steps end with, and turns one into the words
 * to say. The makers set ending, exit code and texts together, and Said chooses by the ending
 * alone, so an Outcome filled in by hand must keep them in step. Warn writes at once and ends
 * nothing.
 */
#include "qvltool/command.h"

#include <iostream>
#include <utility>

#include "platform/tool_files.h"

Outcome Fail(std::string message) {
  Outcome outcome;
  outcome.ending = Ending::Failed;
  outcome.exitCode = kBadInput;
  outcome.message = std::move(message);
  return outcome;
}
Outcome Fail(const Status& status) { return Fail(status.message); }

Outcome Ended(const Status& status) { return status.ok() ? Going() : Fail(status); }

Outcome MadeButThen(std::string made, std::string error) {
  Outcome outcome;
  outcome.ending = Ending::MadeButThen;
  outcome.exitCode = kMadeButThen;
  outcome.made = std::move(made);
  outcome.message = std::move(error);
  return outcome;
}

Outcome FailLines(std::vector<std::string> lines) {
  Outcome outcome;
  outcome.ending = Ending::Lines;
  outcome.exitCode = kBadInput;
  outcome.lines = std::move(lines);
  return outcome;
}

// kDone gives Ending::None, so ended() stays false; any other code ends the command, and Said has
// no words for it.
Outcome Reported(int exitCode) {
  Outcome outcome;
  outcome.ending = exitCode == kDone ? Ending::None : Ending::Reported;
  outcome.exitCode = exitCode;
  return outcome;
}

std::string Said(const Outcome& outcome) {
  switch (outcome.ending) {
    case Ending::None:
    case Ending::Reported:
      return "";
    case Ending::Failed:
      return "qvltool: " + outcome.message + "\n";
    case Ending::MadeButThen:
      return "qvltool: " + outcome.made + ", but a step after it failed: " + outcome.message +
             "; do not make it again\n";
    case Ending::Lines: {
      std::string said;
      for (const std::string& line : outcome.lines) said += line + "\n";
      return said;
    }
  }
  return "";
}

void Warn(const std::string& message) { std::cerr << "qvltool: warning: " << message << "\n"; }

Outcome StandardOutputWritten() { return std::cout.flush() ? Going() : Fail("cannot write standard output"); }

// Counts bytes: a text of 41 shows its first 40 and then three dots, inside the quotes.
std::string Quoted(const std::string& text) {
  constexpr size_t kShown = 40;
  return "'" + (text.size() <= kShown ? text : text.substr(0, kShown) + "...") + "'";
}

std::string UnreachableShareSaid(const std::string& what, const std::string& path) {
  std::string share = UnreachableShare(path);
  if (share.empty()) return "";
  return what + " cannot be reached (no such share, or its server does not answer)";
}

// The share is asked about only once the path has proved to be no directory, so that a server that
// does not answer is not reported as a slip on the command line.
Outcome RefuseNoDirectory(const std::string& dir, const std::string& isNeither) {
  if (FactsOf(dir).directory) return Going();
  std::string unreachable = UnreachableShareSaid(Quoted(dir), dir);
  if (!unreachable.empty()) return Fail(unreachable + "; share the folder, or give a folder of this machine");
  return Fail(Quoted(dir) + " is " + isNeither + " an existing directory");
}
