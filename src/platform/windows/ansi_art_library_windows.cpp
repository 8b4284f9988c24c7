// libansilove is not built for Windows: the picture is made on a Linux host.
#include "platform/ansi_art_library.h"

Status OpenAnsiArtLibrary(AnsiArtLibrary&) {
  return Failure(
      "render is not available on Windows (libansilove is not built for it): run `qvltool render` on "
      "Linux, or open the bulletin in an ANSI art viewer");
}

void* AnsiArtFunction(const AnsiArtLibrary&, const char*) { return nullptr; }

void CloseAnsiArtLibrary(AnsiArtLibrary& library) { library.handle = nullptr; }
