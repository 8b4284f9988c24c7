// The Windows host: a DOS path means what it says. The drive letter is kept,
// case-blindness and the device names are Windows' own.
#include "platform/dos_path.h"

#include <cstring>

#include "text/cp437.h"

namespace {

constexpr int kPathNotFound = 3;

bool IsSeparator(unsigned char c) { return c == '\\' || c == '/'; }

}  // namespace

int MapDosPath(const Text& dosPath, HostPath& out) { return MapDosPathIn(nullptr, dosPath, out); }

int MapDosPathIn(const char* hostDir, const Text& dosPath, HostPath& out) {
  out.len = 0;
  out.path[0] = '\0';
  int pos = 0;
  bool drive = dosPath.len >= 2 && dosPath.ch[1] == ':' &&
               ((dosPath.ch[0] >= 'A' && dosPath.ch[0] <= 'Z') || (dosPath.ch[0] >= 'a' && dosPath.ch[0] <= 'z'));
  if (drive) {
    out.path[out.len++] = static_cast<char>(dosPath.ch[0]);
    out.path[out.len++] = ':';
    pos = 2;
  }
  if (pos < dosPath.len && IsSeparator(dosPath.ch[pos])) {
    out.path[out.len++] = '\\';
  } else if (!drive && hostDir != nullptr && hostDir[0] != '\0' && std::strcmp(hostDir, ".") != 0) {
    size_t length = std::strlen(hostDir);
    if (length + 1 + 3 * 255 >= sizeof out.path) return kPathNotFound;
    std::memcpy(out.path, hostDir, length);
    out.len = static_cast<int>(length);
    if (!IsSeparator(static_cast<unsigned char>(out.path[out.len - 1]))) out.path[out.len++] = '\\';
  }
  int rootLength = out.len;
  bool lastWasEmpty = true;
  while (pos <= dosPath.len) {
    int end = pos;
    while (end < dosPath.len && !IsSeparator(dosPath.ch[end])) ++end;
    int stop = end;
    while (stop > pos && dosPath.ch[stop - 1] == kBlank) --stop;
    lastWasEmpty = (stop == pos);
    if (!lastWasEmpty) {
      if (out.len > rootLength) out.path[out.len++] = '\\';
      for (int i = pos; i < stop; ++i) {
        unsigned char c = dosPath.ch[i];
        if (c < 0x20) return kPathNotFound;  // DOS takes no control characters; a NUL would cut the path
        if (c < 0x7F) {
          out.path[out.len++] = static_cast<char>(c);
        } else {
          out.len += Cp437GlyphUtf8(c, out.path + out.len);
        }
      }
    }
    if (end == dosPath.len) break;
    pos = end + 1;
  }
  out.path[out.len] = '\0';
  // The last component is the file name; blanks alone name no file.
  return lastWasEmpty ? kPathNotFound : 0;
}
