#include "support/terminal.h"

#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "support/run_binary.h"

namespace {

const char kTmux[] = "/usr/bin/tmux";

std::string TrimmedRight(const std::string& line) {
  size_t end = line.find_last_not_of(' ');
  return end == std::string::npos ? "" : line.substr(0, end + 1);
}

void DropBlankLinesAtTheEnd(std::vector<std::string>& lines) {
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
}

}  // namespace

std::string Terminal::WhyNot() {
  if (access(kTmux, X_OK) != 0) return "tmux is not installed";
  return "";
}

Terminal::Terminal(int columns, int rows, const std::vector<std::string>& command,
                   const std::map<std::string, std::string>& env)
    : env_(env) {
  // A server of this terminal's own, never one of the user's, its socket
  // gone with the scratch directory.
  socket_ = socketDir_ / "tmux";
  // The screen is kept when the program ends, so that its last words can be read.
  std::vector<std::string> args = {
      "start-server",          ";",  "set-option",         "-g", "remain-on-exit", "on", ";", "new-session", "-d", "-x",
      std::to_string(columns), "-y", std::to_string(rows), "-s", "caller"};
  args.insert(args.end(), command.begin(), command.end());
  int exitCode = -1;
  Tmux(args, &exitCode);
  started_ = exitCode == 0;
}

Terminal::~Terminal() { Tmux({"kill-server"}); }

std::string Terminal::Tmux(const std::vector<std::string>& args, int* exitCode) const {
  RunOptions options;
  options.hostProgram = true;
  options.env = env_;
  options.args = {"-f", "/dev/null", "-S", socket_};
  options.args.insert(options.args.end(), args.begin(), args.end());
  RunResult result = RunProgram(kTmux, "/", options);
  if (exitCode != nullptr) *exitCode = result.exitCode;
  return result.out;
}

void Terminal::Type(const std::string& text) { Tmux({"send-keys", "-t", "caller", "-l", text}); }

void Terminal::Press(const std::string& key) { Tmux({"send-keys", "-t", "caller", key}); }

std::vector<std::string> Terminal::Lines() const {
  std::istringstream screen(Tmux({"capture-pane", "-p", "-S", "-", "-t", "caller"}));
  std::vector<std::string> lines;
  for (std::string line; std::getline(screen, line);) lines.push_back(TrimmedRight(line));
  DropBlankLinesAtTheEnd(lines);
  // tmux's own line under a program that has ended.
  if (!lines.empty() && lines.back().rfind("Pane is dead", 0) == 0) lines.pop_back();
  DropBlankLinesAtTheEnd(lines);
  return lines;
}

bool Terminal::Ended() const {
  // Dead: the program closed the terminal, as it does when it ends. (Its
  // exit status is not asked for: tmux 3.3 has been seen to leave such a
  // program unreaped for seconds, the status unknown.)
  return Tmux({"display-message", "-p", "-t", "caller", "#{pane_dead}"}) == "1\n";
}

bool Terminal::WaitFor(const std::function<bool(const std::vector<std::string>&)>& done,
                       std::vector<std::string>& lines, int seconds) const {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    lines = Lines();
    if (done(lines)) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::vector<std::string> ScreenOf(const std::string& bytes) {
  std::vector<std::string> lines(1);
  size_t row = 0, column = 0;
  for (char c : bytes) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b == '\r') {
      column = 0;
    } else if (b == '\n') {
      if (++row == lines.size()) lines.emplace_back();
    } else if (b == '\b') {
      if (column > 0) --column;
    } else if (b >= 0x20 && b < 0x7F) {
      std::string& line = lines[row];
      if (line.size() <= column) line.resize(column + 1, ' ');
      line[column++] = c;
    }
  }
  for (std::string& line : lines) line = TrimmedRight(line);
  DropBlankLinesAtTheEnd(lines);
  return lines;
}
