// The POSIX host's standard streams.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/console.h"
#include "platform/host_primitives.h"
#include "platform/posix/posix_host.h"

void BindConsole() {
  for (int fd = 0; fd <= 2; ++fd) {
    struct stat st;
    if (fstat(fd, &st) == 0 || errno != EBADF) continue;
    int opened = open(kNullDevicePath, fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

const char kHostLineEnd[] = "\n";

int HostWriteSomeTo(StandardStream stream, const char* bytes, int length) {
  int fd = stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO;
  for (;;) {
    ssize_t done = write(fd, bytes, static_cast<size_t>(length));
    if (done >= 0 || errno != EINTR) return done < 0 ? 0 : static_cast<int>(done);
  }
}

// Standard error is the stream that redirecting standard output leaves on the
// screen; a terminal there takes the UTF-8 as it is.
void HostWriteConsole(const char* utf8, int length) { WriteAllTo(StandardStream::Error, utf8, length); }
