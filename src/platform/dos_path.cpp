/*
 * Maps paths from the current directory, and compares two by laying both out in one fixed style.
 */
#include "platform/dos_path.h"

#include <cstring>

#include "platform/dos_path_layout.h"

int MapDosPath(const Text& dosPath, HostPath& out) { return MapDosPathIn(nullptr, dosPath, out); }

bool SameDosFile(const Text& a, const Text& b) {
  const DosPathStyle style = {'\\', true, nullptr, false};
  HostPath first, second;
  int firstName = 0, secondName = 0;
  if (LayOutDosPath(nullptr, a, style, first, firstName) != 0 ||
      LayOutDosPath(nullptr, b, style, second, secondName) != 0 || first.len != second.len)
    return false;
  for (int i = 0; i < first.len; ++i) {
    unsigned char x = static_cast<unsigned char>(first.path[i]), y = static_cast<unsigned char>(second.path[i]);
    // Setting bit 0x20 folds case; the letter range keeps pairs such as '[' (0x5B) and '{' (0x7B)
    // apart, though they differ by that bit alone.
    if (x != y && !((x | 0x20) == (y | 0x20) && (x | 0x20) >= 'a' && (x | 0x20) <= 'z')) return false;
  }
  const char* device = DosDeviceNamed(first.path + firstName);
  return device == nullptr || std::strcmp(device, "NUL") != 0;
}
