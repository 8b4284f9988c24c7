#include "qvltool/bulletin_file.h"

#include "platform/tool_files.h"

std::string ReadBulletinFile(const std::string& path, const char* use, std::string& bytes) {
  std::string error = ReadWholeFile(path, bytes);
  if (!error.empty()) {
    if (FactsOf(path).directory) return path + " is a directory, not a bulletin";
    return error;
  }
  if (bytes.empty()) return path + " is empty: there is no bulletin to " + use;
  if (bytes.find('\0') != std::string::npos || bytes.size() < 2 || bytes.compare(bytes.size() - 2, 2, "\r\n") != 0)
    return path + " is not a bulletin: a bulletin is text whose lines end in CR LF, with no NUL byte";
  return "";
}
