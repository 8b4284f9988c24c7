/*
 * Starts a program in a child whose streams, user, limits and environment follow RunOptions, and
 * gathers what it writes. In RunProgram the parent polls both output pipes while a thread feeds
 * standard input, so neither side waits for the other with a full pipe; the child is reaped once
 * both pipes have ended or the wait ran out.
 */
#include "support/run_binary.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

// Appends nothing at the end of the stream or on an error; RunProgram takes an unchanged string as
// the sign to close the pipe.
void Drain(int fd, std::string& into) {
  char buffer[4096];
  ssize_t n = read(fd, buffer, sizeof buffer);
  if (n > 0) into.append(buffer, static_cast<size_t>(n));
}

// Writes until the pipe takes no more; how many bytes that was.
size_t FillPipe(int fd) {
  int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  std::string filler(4096, 'f');
  size_t total = 0;
  for (;;) {
    ssize_t n = write(fd, filler.data(), filler.size());
    if (n <= 0) break;
    total += static_cast<size_t>(n);
  }
  // The child's copy of the descriptor shares these flags. Left non-blocking, its write to the
  // full pipe would fail at once instead of waiting.
  fcntl(fd, F_SETFL, flags);
  return total;
}

}  // namespace

bool WaitForPipeWrite(int pid) {
  std::string proc = "/proc/" + std::to_string(pid);
  for (int i = 0; i < 1000; ++i) {
    // Where the kernel waits, or failing that (a kernel that hides it) the
    // system call the process is in: write (1 on x86-64) to descriptor 2.
    std::ifstream wchan(proc + "/wchan"), syscall(proc + "/syscall");
    std::string where, number, fd;
    wchan >> where;
    syscall >> number >> fd;
    if (where.find("pipe_write") != std::string::npos || (number == "1" && fd == "0x2")) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::vector<std::string> TargetCommand(const std::string& binary) {
  std::vector<std::string> command;
  // Split at white space, so no option can contain a blank; an empty setting leaves the binary
  // alone.
  std::istringstream emulator(QUOVALEN_TEST_EMULATOR);
  for (std::string word; emulator >> word;) command.push_back(word);
  command.push_back(binary);
  return command;
}

RunResult RunProgram(const std::string& binary, const std::string& dir, const RunOptions& options) {
  int outPipe[2], errPipe[2], inPipe[2] = {-1, -1};
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0 || (options.pipeInput && pipe(inPipe) != 0))
    throw std::runtime_error("pipe failed");

  std::vector<std::string> envStrings;
  for (const auto& [key, value] : options.env) envStrings.push_back(key + "=" + value);
  std::vector<char*> envp;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStrings = options.hostProgram ? std::vector<std::string>{binary} : TargetCommand(binary);
  argStrings.insert(argStrings.end(), options.args.begin(), options.args.end());
  // Pointers are taken only after the last insert, as a growing vector would move the strings they
  // point into.
  std::vector<char*> argv;
  for (auto& s : argStrings) argv.push_back(s.data());
  argv.push_back(nullptr);

  // Closed before the fork, so that neither process holds a reader.
  if (options.breakStderr) {
    close(errPipe[0]);
    errPipe[0] = -1;
  }
  size_t filler = options.fillStderr ? FillPipe(errPipe[1]) : 0;

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int devNull = open("/dev/null", O_RDONLY);
    dup2(options.pipeInput ? inPipe[0] : devNull, 0);
    // If the child kept its own copy of the write end, its standard input would never come to an
    // end.
    if (options.pipeInput) {
      close(inPipe[0]);
      close(inPipe[1]);
    }
    if (options.closeStdout) {
      close(1);
    } else {
      dup2(outPipe[1], 1);
    }
    if (options.closeStderr) {
      close(2);
    } else {
      dup2(errPipe[1], 2);
    }
    close(outPipe[0]);
    close(outPipe[1]);
    close(errPipe[0]);
    close(errPipe[1]);
    close(devNull);
    if (options.ignoreSigint) signal(SIGINT, SIG_IGN);
    if (options.fileSizeLimit >= 0) {
      rlimit limit = {static_cast<rlim_t>(options.fileSizeLimit), static_cast<rlim_t>(options.fileSizeLimit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    // Groups first, then the user: after setuid an ordinary user may no longer change groups. Exit
    // code 126 marks a failed setup, 127 a failed chdir or execve.
    std::vector<gid_t> groups(options.groups.begin(), options.groups.end());
    if (options.gid >= 0 &&
        (setgroups(groups.size(), groups.data()) != 0 || setgid(static_cast<gid_t>(options.gid)) != 0))
      _exit(126);
    if (options.uid >= 0 && setuid(static_cast<uid_t>(options.uid)) != 0) _exit(126);
    if (chdir(dir.c_str()) != 0) _exit(127);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // While the parent held the write ends, the pipes would not end with the child and the loop
  // below would wait in vain.
  close(outPipe[1]);
  close(errPipe[1]);
  std::thread feeder;
  if (options.pipeInput) {
    close(inPipe[0]);
    feeder = std::thread([&options, &inPipe] {
      signal(SIGPIPE, SIG_IGN);  // a program that stops reading ends the feed, not the tests
      const char* p = options.input.data();
      size_t left = options.input.size();
      while (left > 0) {
        ssize_t n = write(inPipe[1], p, left);
        if (n <= 0) break;
        p += n;
        left -= static_cast<size_t>(n);
      }
      if (!options.holdInput) {
        close(inPipe[1]);
        inPipe[1] = -1;
      }
    });
  }
  // Nothing is drained until this returns, so a callback must not wait for more output than a pipe
  // holds.
  if (options.whileRunning) options.whileRunning(pid);

  RunResult result;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  int open = 2;
  // poll skips negative descriptors, so a closed pipe can keep its place in `fds`; `open` counts
  // those still to end.
  if (errPipe[0] < 0) --open;
  while (open > 0) {
    if (poll(fds, 2, 20000) <= 0) {
      kill(pid, SIGKILL);  // a hang is a failure of its own, not a test that never ends
      result.timedOut = true;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      std::string& into = i == 0 ? result.out : result.err;
      size_t before = into.size();
      Drain(fds[i].fd, into);
      // A hangup can be reported with bytes still in the pipe, so the read decides when it has
      // ended, not `revents`.
      if (into.size() == before) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (auto& f : fds)
    if (f.fd >= 0) close(f.fd);
  int status = 0;
  waitpid(pid, &status, 0);
  // Joined before `inPipe[1]` is looked at, as the feeder sets it to -1 on closing it. With
  // holdInput it is still open and is closed here, after the child has ended.
  if (feeder.joinable()) feeder.join();
  if (inPipe[1] >= 0) close(inPipe[1]);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  // The filler went into the pipe first, so it stands at the front of what was read.
  result.err.erase(0, filler);
  return result;
}

bool MayWriteTheRoot() { return geteuid() == 0; }

std::string HostPathText(std::string path) { return path; }

std::string WhyStraceCannotTrace() {
  if (access("/usr/bin/strace", X_OK) != 0) return "strace is not installed";
  // strace starts the program itself, which a cross build's binary cannot be.
  if (!std::string(QUOVALEN_TEST_EMULATOR).empty())
    return "the programs run under an emulator, which strace would trace";
  // Being installed does not show that tracing is allowed, so a trivial program is really traced
  // and the exit code decides.
  RunOptions probe;
  probe.args = {"-o", "/dev/null", "/bin/true"};
  probe.hostProgram = true;
  RunResult traced = RunProgram("/usr/bin/strace", "/", probe);
  return traced.exitCode == 0 ? "" : "strace cannot trace here (no ptrace?): " + traced.err;
}
