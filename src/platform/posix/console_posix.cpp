// The POSIX host's standard streams.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/console.h"
#include "platform/host_primitives.h"

void BindConsole() {
  for (int fd = 0; fd <= 2; ++fd) {
    struct stat st;
    if (fstat(fd, &st) == 0 || errno != EBADF) continue;
    int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

#ifdef QUOVALEN_IN_PROCESS
int g_consoleFd = STDERR_FILENO;
#define QUOVALEN_CONSOLE_FD g_consoleFd
#else
#define QUOVALEN_CONSOLE_FD STDERR_FILENO
#endif

namespace {

void WriteAll(int fd, const char* p, int length) {
  while (length > 0) {
    ssize_t done = write(fd, p, static_cast<size_t>(length));
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;
    p += done;
    length -= static_cast<int>(done);
  }
}

}  // namespace

// Standard error is the stream that redirecting standard output leaves on the
// screen; a terminal there takes the UTF-8 as it is.
void HostWriteConsole(const char* utf8, int length) { WriteAll(QUOVALEN_CONSOLE_FD, utf8, length); }

void HostWriteStandardOutput(const char* bytes, int length) { WriteAll(STDOUT_FILENO, bytes, length); }
