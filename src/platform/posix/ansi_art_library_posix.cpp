// Debian's libansilove by its soname, the one its headers were built for.
#include <dlfcn.h>

#include "platform/ansi_art_library.h"

bool OpenAnsiArtLibrary(AnsiArtLibrary& library, std::string& error) {
  library.handle = dlopen("libansilove.so.1", RTLD_NOW | RTLD_LOCAL);
  if (library.handle != nullptr) return true;
  error = "render needs libansilove1: apt-get install libansilove1";
  return false;
}

void* AnsiArtFunction(const AnsiArtLibrary& library, const char* name) { return dlsym(library.handle, name); }

void CloseAnsiArtLibrary(AnsiArtLibrary& library) {
  if (library.handle != nullptr) dlclose(library.handle);
  library.handle = nullptr;
}
