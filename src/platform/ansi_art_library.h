// libansilove, the library that draws a bulletin as a picture, loaded when a
// command asks for it: the everyday commands start without it and without the
// picture libraries it pulls in.
#pragma once

#include <string>

struct AnsiArtLibrary {
  void* handle = nullptr;
};

// Loads the library; on failure `error` is one line saying what to install,
// or what to use instead where the host has no such library.
bool OpenAnsiArtLibrary(AnsiArtLibrary& library, std::string& error);
// A function of the loaded library by its name, or null.
void* AnsiArtFunction(const AnsiArtLibrary& library, const char* name);
void CloseAnsiArtLibrary(AnsiArtLibrary& library);
