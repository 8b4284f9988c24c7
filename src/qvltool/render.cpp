#include "qvltool/render.h"

#include "qvltool/files.h"

extern "C" {
#include <ansilove.h>
}

std::string RenderBulletin(const std::string& input, const std::string& output) {
  struct ansilove_ctx ctx;
  struct ansilove_options options;
  if (ansilove_init(&ctx, &options) != 0) return "libansilove cannot start";
  options.columns = 80;
  options.font = ANSILOVE_FONT_CP437;
  options.bits = 8;
  std::string error;
  if (ansilove_loadfile(&ctx, input.c_str()) != 0 || ansilove_ansi(&ctx, &options) != 0) {
    const char* why = ansilove_error(&ctx);
    error = input + ": " + (why ? why : "cannot be rendered");
  } else {
    // The picture is written whole or not at all, like every file qvltool writes.
    error = WriteFileAtomically(
        output, std::string(reinterpret_cast<const char*>(ctx.png.buffer), static_cast<size_t>(ctx.png.length)));
  }
  ansilove_clean(&ctx);
  return error;
}
