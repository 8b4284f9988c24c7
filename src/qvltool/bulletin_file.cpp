/*
 * Reads a whole file and accepts it only if its bytes have a bulletin's form, with a message of
 * its own for each kind of refusal.
 */
#include "qvltool/bulletin_file.h"

#include "platform/tool_files.h"

Status ReadBulletinFile(const std::string& path, const char* use, std::string& bytes) {
  Status status = ReadWholeFile(path, bytes);
  if (!status.ok()) {
    if (FactsOf(path).directory) return Failure(path + " is a directory, not a bulletin", status.hostError);
    return status;
  }
  if (bytes.empty()) return Failure(path + " is empty: there is no bulletin to " + use);
  // The length is tested before compare, because with one byte size() - 2 would wrap and compare
  // would throw.
  if (bytes.find('\0') != std::string::npos || bytes.size() < 2 || bytes.compare(bytes.size() - 2, 2, "\r\n") != 0)
    return Failure(path + " is not a bulletin: a bulletin is text whose lines end in CR LF, with no NUL byte");
  return Done();
}
