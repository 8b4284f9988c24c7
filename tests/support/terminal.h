// A terminal of a fixed size for a caller's program, played by a tmux server
// of the test's own (its socket in a scratch directory, no configuration file
// read), which the test types into and reads the screen of; and the lines a
// terminal shows for the bytes a program sends it.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.h"

class Terminal {
 public:
  // Why no terminal can be had here ("" when it can).
  static std::string WhyNot();

  // Starts `command` (a program and its arguments, no shell) in a terminal
  // of `columns` x `rows`, with `env` its whole environment besides the TERM
  // tmux gives it. The terminal stays on the screen after the program ends.
  Terminal(int columns, int rows, const std::vector<std::string>& command,
           const std::map<std::string, std::string>& env);
  // Ends the program, if it still runs, and the tmux server with it.
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool started() const { return started_; }
  // The keys typed as they are written.
  void Type(const std::string& text);
  // A key by its tmux name: "Enter", "BSpace", "C-]".
  void Press(const std::string& key);
  // Every line the terminal has shown, those scrolled off the top first,
  // each without its trailing blanks, the blank lines below the last text
  // left out.
  std::vector<std::string> Lines() const;
  // Whether the program has ended.
  bool Ended() const;
  // Reads the screen until `done` holds for its lines, at most `seconds`;
  // whether it did. The last lines read are in `lines`.
  bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& done, std::vector<std::string>& lines,
               int seconds = 10) const;

 private:
  std::string Tmux(const std::vector<std::string>& args, int* exitCode = nullptr) const;
  TempDir socketDir_;
  std::string socket_;
  std::map<std::string, std::string> env_;
  bool started_ = false;
};

// What a terminal shows for `bytes`, line by line as Terminal::Lines() gives
// them: printable ASCII at the cursor, CR to the line's start, LF to the
// next line, backspace one column back. A byte above 0x7F is not shown: a
// code-page-437 line-drawing byte is no character to a UTF-8 terminal.
std::vector<std::string> ScreenOf(const std::string& bytes);
