#include "platform/console.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "text/cp437.h"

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

int FormatConsoleLine(const Text& line, char* out) {
  int n = 0;
  for (int i = 0; i < line.len; ++i) {
    unsigned char c = line.ch[i];
    if (c >= 0x20 && c < 0x7F) {
      out[n++] = static_cast<char>(c);
    } else {
      n += Cp437GlyphUtf8(c, out + n);
    }
  }
  out[n++] = '\r';
  out[n++] = '\n';
  return n;
}

#ifdef QUOVALEN_IN_PROCESS
int g_consoleFd = STDERR_FILENO;
#define QUOVALEN_CONSOLE_FD g_consoleFd
#else
#define QUOVALEN_CONSOLE_FD STDERR_FILENO
#endif

void WriteConsoleLine(const Text& line) {
  // Standard error is the stream that redirecting standard output leaves on the screen.
  char buffer[255 * 3 + 2];
  int length = FormatConsoleLine(line, buffer);
  const char* p = buffer;
  while (length > 0) {
    ssize_t done = write(QUOVALEN_CONSOLE_FD, p, static_cast<size_t>(length));
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;
    p += done;
    length -= static_cast<int>(done);
  }
}
