#include "platform/console.h"

#include "platform/host_primitives.h"
#include "text/cp437.h"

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
  char buffer[255 * 3 + 2];
  HostWriteConsole(buffer, FormatConsoleLine(line, buffer));
}
