/*
 * Plays the caller at a terminal: RunOnPty starts the door in a child, then alternates between
 * reading its output and typing keys until the terminal closes or time runs out.
 */
#include "support/pty_board.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

Ran RunOnPty(const std::string& drive, const std::vector<std::string>& command, const std::vector<std::string>& keys,
             bool raw) {
  // A copy, as execve wants writable strings; `argv` points into it, so it must not change
  // afterwards.
  std::vector<std::string> words = command;
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    // Set in the child before execve, so the door never sees the terminal in line mode.
    if (raw) {
      struct termios t;
      tcgetattr(STDIN_FILENO, &t);
      cfmakeraw(&t);
      tcsetattr(STDIN_FILENO, TCSANOW, &t);
    }
    if (chdir(drive.c_str()) != 0) _exit(126);
    char path[] = "PATH=/usr/bin:/bin";
    char* env[] = {path, nullptr};
    execve(argv[0], argv.data(), env);
    _exit(127);
  }
  Ran ran;
  // One deadline for the whole run; output does not extend it.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  size_t next = 0;
  for (;;) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
    if (left <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    pollfd p = {master, POLLIN, 0};
    // A key every 50 ms once the door has said something, as a person types.
    int ready = poll(&p, 1, next < keys.size() && !ran.out.empty() ? 50 : left);
    if (ready == 0 && next < keys.size()) {
      if (write(master, keys[next].data(), keys[next].size()) < 0) break;
      ++next;
      continue;
    }
    char buffer[4096];
    ssize_t n = ready > 0 ? read(master, buffer, sizeof buffer) : -1;
    if (n <= 0) break;  // EIO: the door has ended and closed the terminal
    ran.out.append(buffer, static_cast<size_t>(n));
  }
  // Closed before the wait, so a child still running gets a hangup.
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  // As a shell reports it: SIGKILL (9) gives 137.
  ran.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return ran;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  // Matches do not overlap: "aa" stands twice in "aaaa". `part` must not be empty, as the search
  // advances by its length.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}
