// libansilove, the library that draws a bulletin as a picture, loaded when a
// command asks for it: the everyday commands start without it and without the
// picture libraries it pulls in.
#pragma once

#include "platform/status.h"

struct AnsiArtLibrary {
  void* handle = nullptr;
};

// Loads the library; a failure's message is one line saying what to install,
// or what to use instead where the host has no such library.
Status OpenAnsiArtLibrary(AnsiArtLibrary& library);
// A function of the loaded library by its name, or null.
void* AnsiArtFunction(const AnsiArtLibrary& library, const char* name);
void CloseAnsiArtLibrary(AnsiArtLibrary& library);
