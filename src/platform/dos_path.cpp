#include "platform/dos_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

#include "text/cp437.h"

namespace {

constexpr int kPathNotFound = 3;

bool IsSeparator(unsigned char c) { return c == '\\' || c == '/'; }

unsigned char AsciiLower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

bool EqualIgnoringAsciiCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (AsciiLower(static_cast<unsigned char>(*a)) != AsciiLower(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

// DOS names are case-blind. When the component just appended at `start` has no
// exact match, the first entry of its directory (in byte order) that matches it
// ignoring ASCII case replaces it. A directory that cannot be read is left to
// the open or create that follows, which reports it.
void MatchCase(HostPath& out, int start) {
  struct stat st;
  if (fstatat(AT_FDCWD, out.path, &st, AT_SYMLINK_NOFOLLOW) == 0) return;
  const char* name = out.path + start;
  char parent[sizeof out.path];
  if (start == 0) {
    std::strcpy(parent, ".");
  } else if (start == 1) {
    std::strcpy(parent, "/");
  } else {
    std::memcpy(parent, out.path, static_cast<size_t>(start - 1));
    parent[start - 1] = '\0';
  }
  DIR* dir = opendir(parent);
  if (dir == nullptr) return;
  char best[256] = "";
  bool found = false;
  while (const dirent* entry = readdir(dir)) {
    if (!EqualIgnoringAsciiCase(entry->d_name, name)) continue;
    size_t length = std::strlen(entry->d_name);
    if (length < sizeof best && (!found || std::strcmp(entry->d_name, best) < 0)) {
      std::memcpy(best, entry->d_name, length + 1);
      found = true;
    }
  }
  closedir(dir);
  if (!found) return;
  // A case-blind match has the same length in bytes: only ASCII letters differ.
  std::memcpy(out.path + start, best, std::strlen(best));
}

}  // namespace

int MapDosPath(const Text& dosPath, HostPath& out) {
  int pos = 0;
  if (dosPath.len >= 2 && dosPath.ch[1] == ':' &&
      ((dosPath.ch[0] >= 'A' && dosPath.ch[0] <= 'Z') || (dosPath.ch[0] >= 'a' && dosPath.ch[0] <= 'z'))) {
    pos = 2;
  }
  out.len = 0;
  out.path[0] = '\0';
  if (pos < dosPath.len && IsSeparator(dosPath.ch[pos])) out.path[out.len++] = '/';
  int rootLength = out.len;

  bool lastWasEmpty = true;
  while (pos <= dosPath.len) {
    int end = pos;
    while (end < dosPath.len && !IsSeparator(dosPath.ch[end])) ++end;
    int stop = end;
    while (stop > pos && dosPath.ch[stop - 1] == kBlank) --stop;
    lastWasEmpty = (stop == pos);
    if (!lastWasEmpty) {
      if (out.len > rootLength) out.path[out.len++] = '/';
      int start = out.len;
      for (int i = pos; i < stop; ++i) {
        unsigned char c = dosPath.ch[i];
        if (c < 0x20) return kPathNotFound;  // DOS takes no control characters; a NUL would cut the path
        if (c < 0x7F) {
          out.path[out.len++] = static_cast<char>(c);
        } else {
          out.len += Cp437GlyphUtf8(c, out.path + out.len);
        }
      }
      out.path[out.len] = '\0';
      MatchCase(out, start);
    }
    pos = end + 1;
  }
  // The last component is the file name; blanks alone name no file.
  if (lastWasEmpty) return kPathNotFound;
  return 0;
}
