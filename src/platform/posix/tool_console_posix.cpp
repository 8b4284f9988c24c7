// A POSIX terminal takes UTF-8 and the colour sequences as they are, and the
// arguments are the bytes the shell gave.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/tool_console.h"

void UseUtf8Console() {}

void HoldClosedStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    struct stat st;
    if (fstat(fd, &st) == 0 || errno != EBADF) continue;
    // Opened for reading only: a write to it fails with EBADF, as to the
    // closed stream, while the number is taken. The lowest free number is
    // `fd` itself, as every lower one is open by now.
    int held = open("/dev/null", O_RDONLY);
    if (held >= 0 && held != fd) {
      dup2(held, fd);
      close(held);
    }
  }
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }
