/*
 * Makes a HostFile append to a caller's string, which is held by address and must outlive it.
 */
#include "platform/memory_file.h"

namespace {

void AppendTo(void* into, const void* bytes, int count) {
  static_cast<std::string*>(into)->append(static_cast<const char*>(bytes), static_cast<size_t>(count));
}

}  // namespace

void OpenMemoryFile(HostFile& file, std::string& into) {
  file = HostFile();
  file.sink = AppendTo;
  file.into = &into;
}
