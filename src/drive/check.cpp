/*
 * Looks up a check site's location and formats the run-time error line into the caller's buffer.
 */
#include "drive/check.h"

#include <cstring>

const char* CheckSiteLocation(CheckSite site) {
  for (const CheckSiteInfo& info : kCheckSites)
    if (info.site == site) return info.location;
  return "0000:0000";
}

// `out` needs room for 33 bytes; no terminating zero is added, so callers must use the returned
// length.
int FormatRuntimeError(int code, CheckSite site, char* out) {
  static const char kHead[] = "Runtime error ";
  int n = 0;
  std::memcpy(out, kHead, sizeof kHead - 1);
  n += sizeof kHead - 1;
  // Keeps three digits: 2 prints as 002.
  unsigned number = static_cast<unsigned>(code) % 1000;
  out[n++] = static_cast<char>('0' + number / 100);
  out[n++] = static_cast<char>('0' + number / 10 % 10);
  out[n++] = static_cast<char>('0' + number % 10);
  std::memcpy(out + n, " at ", 4);
  n += 4;
  std::memcpy(out + n, CheckSiteLocation(site), 9);
  n += 9;
  out[n++] = '.';
  out[n++] = '\r';
  out[n++] = '\n';
  return n;
}
