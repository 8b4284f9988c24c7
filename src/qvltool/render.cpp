#include "qvltool/render.h"

#include "platform/ansi_art_library.h"
#include "platform/tool_files.h"
#include "platform/tool_interrupt.h"
#include "qvltool/bulletin_file.h"

// The header gives the functions' types; the library itself is loaded only
// here, when a picture is asked for.
extern "C" {
#include <ansilove.h>
}

namespace {

// libansilove's functions as this command calls them.
struct AnsiloveCalls {
  decltype(&ansilove_init) init = nullptr;
  decltype(&ansilove_loadfile) loadfile = nullptr;
  decltype(&ansilove_ansi) ansi = nullptr;
  decltype(&ansilove_error) error = nullptr;
  decltype(&ansilove_clean) clean = nullptr;
};

template <typename Function>
bool Find(const AnsiArtLibrary& library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(AnsiArtFunction(library, name));
  return function != nullptr;
}

bool FindCalls(const AnsiArtLibrary& library, AnsiloveCalls& calls) {
  return Find(library, "ansilove_init", calls.init) && Find(library, "ansilove_loadfile", calls.loadfile) &&
         Find(library, "ansilove_ansi", calls.ansi) && Find(library, "ansilove_error", calls.error) &&
         Find(library, "ansilove_clean", calls.clean);
}

std::string Draw(const AnsiloveCalls& calls, const std::string& input, const std::string& output) {
  struct ansilove_ctx ctx;
  struct ansilove_options options;
  if (calls.init(&ctx, &options) != 0) return "libansilove cannot start";
  options.columns = 80;
  options.font = ANSILOVE_FONT_CP437;
  options.bits = 8;
  std::string error;
  if (calls.loadfile(&ctx, input.c_str()) != 0 || calls.ansi(&ctx, &options) != 0) {
    const char* why = calls.error(&ctx);
    error = input + ": " + (why ? why : "cannot be rendered");
  } else {
    // The picture is written whole or not at all, like every file qvltool
    // writes, and Ctrl-C no longer stops it.
    HoldInterrupts();
    error = WriteFileAtomically(
        output, std::string(reinterpret_cast<const char*>(ctx.png.buffer), static_cast<size_t>(ctx.png.length)));
  }
  calls.clean(&ctx);
  return error;
}

}  // namespace

std::string RenderBulletin(const std::string& input, const std::string& output) {
  AnsiArtLibrary library;
  std::string error;
  if (!OpenAnsiArtLibrary(library, error)) return error;
  // libansilove takes anything and says little about what it could not use:
  // what is no bulletin is named here first.
  std::string bytes;
  error = ReadBulletinFile(input, "render", bytes);
  if (error.empty()) {
    AnsiloveCalls calls;
    error = FindCalls(library, calls) ? Draw(calls, input, output)
                                      : "the installed libansilove lacks a function qvltool calls: reinstall libansilove1";
  }
  CloseAnsiArtLibrary(library);
  return error;
}
