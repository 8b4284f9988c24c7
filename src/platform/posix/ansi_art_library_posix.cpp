// Debian's libansilove by its soname, the one its headers were built for.
#include <dlfcn.h>

#include "platform/ansi_art_library.h"

Status OpenAnsiArtLibrary(AnsiArtLibrary& library) {
  library.handle = dlopen("libansilove.so.1", RTLD_NOW | RTLD_LOCAL);
  if (library.handle != nullptr) return Done();
  return Failure("render needs libansilove1: apt-get install libansilove1");
}

void* AnsiArtFunction(const AnsiArtLibrary& library, const char* name) { return dlsym(library.handle, name); }

void CloseAnsiArtLibrary(AnsiArtLibrary& library) {
  if (library.handle != nullptr) dlclose(library.handle);
  library.handle = nullptr;
}
