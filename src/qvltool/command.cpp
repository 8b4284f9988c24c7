#include "qvltool/command.h"

#include <iostream>

#include "platform/tool_files.h"

int Fail(const std::string& message) {
  std::cerr << "qvltool: " << message << "\n";
  return kBadInput;
}
int Fail(const Status& status) { return Fail(status.message); }

int Ended(const Status& status) { return status.ok() ? kDone : Fail(status); }

int MadeButThen(const std::string& made, const std::string& error) {
  std::cerr << "qvltool: " << made << ", but a step after it failed: " << error << "; do not make it again\n";
  return kMadeButThen;
}

void Warn(const std::string& message) { std::cerr << "qvltool: warning: " << message << "\n"; }

int StandardOutputWritten() { return std::cout.flush() ? kDone : Fail("cannot write standard output"); }

std::string Quoted(const std::string& text) {
  constexpr size_t kShown = 40;
  return "'" + (text.size() <= kShown ? text : text.substr(0, kShown) + "...") + "'";
}

Step RefuseNoDirectory(const std::string& dir, const std::string& isNeither) {
  if (FactsOf(dir).directory) return Going();
  return Stopping(Quoted(dir) + " is " + isNeither + " an existing directory");
}
