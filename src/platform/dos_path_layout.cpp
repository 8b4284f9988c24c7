/*
 * Turns a DOS path into a host path in two stages: first a prefix (drive letter, root or host
 * directory), then the components one at a time. The style decides what is kept, and its callback
 * may stop the work after a directory. The path is terminated after the prefix and after each
 * component, so the callback gets a complete string. A separate look-up matches a name against the
 * DOS devices.
 */
#include "platform/dos_path_layout.h"

#include <cstring>

#include "platform/dos_error.h"
#include "text/cp437.h"

namespace {

bool IsSeparator(unsigned char c) { return c == '\\' || c == '/'; }

unsigned char AsciiUpper(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c; }

constexpr const char* kDeviceNames[] = {"NUL",  "CON",  "AUX",  "PRN",  "COM1", "COM2",
                                        "COM3", "COM4", "LPT1", "LPT2", "LPT3"};

}  // namespace

int LayOutDosPath(const char* hostDir, const Text& dosPath, const DosPathStyle& style, HostPath& out, int& fileStart) {
  out.len = 0;
  out.path[0] = '\0';
  int pos = 0;
  bool drive = dosPath.len >= 2 && dosPath.ch[1] == ':' &&
               ((dosPath.ch[0] >= 'A' && dosPath.ch[0] <= 'Z') || (dosPath.ch[0] >= 'a' && dosPath.ch[0] <= 'z'));
  if (drive) {
    pos = 2;
    if (style.keepDrive) {
      out.path[out.len++] = static_cast<char>(dosPath.ch[0]);
      out.path[out.len++] = ':';
    }
  }
  if (pos < dosPath.len && IsSeparator(dosPath.ch[pos])) {
    out.path[out.len++] = style.separator;
    if (!drive && style.keepUncRoot && dosPath.len > 1 && IsSeparator(dosPath.ch[1]))
      out.path[out.len++] = style.separator;
  } else if (!(drive && style.keepDrive) && hostDir != nullptr && hostDir[0] != '\0' &&
             std::strcmp(hostDir, ".") != 0) {
    // Relative to a directory of the host's own, taken as it is: every DOS
    // byte may still take three bytes after it.
    size_t length = std::strlen(hostDir);
    while (length > 1 && (hostDir[length - 1] == '/' || hostDir[length - 1] == style.separator)) --length;
    // Leaves room for one separator, 255 bytes at three each and the NUL: with a 1024-byte buffer
    // a directory of 257 bytes passes (257 + 766 = 1023) and one of 258 is refused.
    if (length + 1 + 3 * 255 >= sizeof out.path) return kDosPathNotFound;
    std::memcpy(out.path, hostDir, length);
    out.len = static_cast<int>(length);
    // A separator after "C:" would turn the drive's current folder into its root.
    bool bareDrive = style.keepDrive && length == 2 && hostDir[1] == ':';
    if (out.path[out.len - 1] != '/' && out.path[out.len - 1] != style.separator && !bareDrive)
      out.path[out.len++] = style.separator;
  }
  out.path[out.len] = '\0';
  int rootLength = out.len;

  bool lastWasEmpty = true;
  fileStart = out.len;
  // The test is <= so that a path ending in a separator yields one last empty component: "DIR\"
  // ends with lastWasEmpty set and is refused as having no file name.
  while (pos <= dosPath.len) {
    int end = pos;
    while (end < dosPath.len && !IsSeparator(dosPath.ch[end])) ++end;
    int stop = end;
    while (stop > pos && dosPath.ch[stop - 1] == kBlank) --stop;
    lastWasEmpty = (stop == pos);
    if (!lastWasEmpty) {
      // The prefix already ends as it should, so the first component gets no separator of its own.
      if (out.len > rootLength) out.path[out.len++] = style.separator;
      int start = out.len;
      for (int i = pos; i < stop; ++i) {
        unsigned char c = dosPath.ch[i];
        if (c < 0x20) return kDosPathNotFound;  // DOS takes no control characters; a NUL would cut the path
        if (c < 0x7F) {
          out.path[out.len++] = static_cast<char>(c);
        } else {
          out.len += Cp437GlyphUtf8(c, out.path + out.len);
        }
      }
      out.path[out.len] = '\0';
      fileStart = start;
      if (end == dosPath.len) break;  // the file name: left to the host
      if (style.afterDirectory != nullptr)
        if (int code = style.afterDirectory(out, start)) return code;
    }
    pos = end + 1;
  }
  // The last component is the file name; blanks alone name no file.
  return lastWasEmpty ? kDosPathNotFound : 0;
}

const char* DosDeviceNamed(const char* name) {
  size_t base = 0;
  while (name[base] != '\0' && name[base] != '.') ++base;
  for (const char* device : kDeviceNames) {
    size_t i = 0;
    while (i < base && device[i] != '\0' && AsciiUpper(static_cast<unsigned char>(name[i])) == device[i]) ++i;
    // Both must end together: "nul.txt" has a base of 3 and matches NUL, while "COM10" outlasts
    // COM1 and "CO" stops short of CON.
    if (i == base && device[i] == '\0') return device;
  }
  return nullptr;
}
