/*
 * Writes console lines as UTF-8 and other text as given, apart from line ends.
 */
#include "platform/console.h"

#include "platform/host_primitives.h"
#include "text/cp437.h"

#include <cstring>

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

void WriteConsoleLine(const Text& line) {
  // A line of 255 characters at three bytes each, plus CR LF, needs 767 bytes at most.
  char buffer[255 * 3 + 2];
  HostWriteConsole(buffer, FormatConsoleLine(line, buffer));
}

void WriteStandardOutput(const char* bytes, int length) { WriteAllTo(StandardStream::Output, bytes, length); }

void WriteStandardOutputText(const char* text) {
  const char* start = text;
  for (const char* p = text;; ++p) {
    // The closing NUL ends a piece as a newline does: "a\nb" goes out as a, the host's line end,
    // then b.
    if (*p != '\n' && *p != '\0') continue;
    WriteAllTo(StandardStream::Output, start, static_cast<int>(p - start));
    if (*p == '\0') return;
    WriteAllTo(StandardStream::Output, kHostLineEnd, static_cast<int>(std::strlen(kHostLineEnd)));
    start = p + 1;
  }
}
