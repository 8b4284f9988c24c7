#include "qvltool/render.h"

#include <CLI/CLI.hpp>
#include <memory>

#include "platform/ansi_art_library.h"
#include "platform/tool_files.h"
#include "platform/tool_interrupt.h"
#include "qvltool/bulletin_file.h"
#include "qvltool/command.h"
#include "qvltool/output_file.h"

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

Status Draw(const AnsiloveCalls& calls, const std::string& input, const std::string& output) {
  struct ansilove_ctx ctx;
  struct ansilove_options options;
  if (calls.init(&ctx, &options) != 0) return Failure("libansilove cannot start");
  options.columns = 80;
  options.font = ANSILOVE_FONT_CP437;
  options.bits = 8;
  Status status;
  if (calls.loadfile(&ctx, input.c_str()) != 0 || calls.ansi(&ctx, &options) != 0) {
    const char* why = calls.error(&ctx);
    status = Failure(input + ": " + (why ? why : "cannot be rendered"));
  } else {
    // The picture is written whole or not at all, like every file qvltool
    // writes, and Ctrl-C no longer stops it.
    HoldInterrupts();
    status = WriteFileAtomically(
        output, std::string(reinterpret_cast<const char*>(ctx.png.buffer), static_cast<size_t>(ctx.png.length)));
  }
  calls.clean(&ctx);
  return status;
}

}  // namespace

Status RenderBulletin(const std::string& input, const std::string& output) {
  AnsiArtLibrary library;
  Status status = OpenAnsiArtLibrary(library);
  if (!status.ok()) return status;
  // libansilove takes anything and says little about what it could not use:
  // what is no bulletin is named here first.
  std::string bytes;
  status = ReadBulletinFile(input, "render", bytes);
  if (status.ok()) {
    AnsiloveCalls calls;
    status = FindCalls(library, calls)
                 ? Draw(calls, input, output)
                 : Failure("the installed libansilove lacks a function qvltool calls: reinstall libansilove1");
  }
  CloseAnsiArtLibrary(library);
  return status;
}

Outcome Render(const std::string& file, const std::string& output) {
  // The drive of the current directory, and the bulletin's own.
  if (Outcome s = RefuseOutputOverDrive(output, {".", ParentOf(file)}); s.ended()) return s;
  if (SameFile(FactsOf(file), FactsOf(output)))
    return Fail(output + " is the bulletin to render: write the picture to a file of its own");
  return Ended(RenderBulletin(file, output));
}

namespace {

struct BulletinOptions {
  std::string file, output;
  bool plain = false;
};

}  // namespace

Run DefineRender(CLI::App& c, DriveArguments&) {
  auto o = std::make_shared<BulletinOptions>();
  c.add_option("FILE", o->file, "the bulletin")->required()->type_name("FILE");
  c.add_option("-o,--output", o->output, "the PNG file to write")->required()->type_name("FILE");
  return {{}, {}, [o](DriveAtHand&) { return Render(o->file, o->output); }};
}
