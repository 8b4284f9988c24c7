#include "qvltool/render.h"

#include "platform/tool_files.h"
#include "qvltool/bulletin_file.h"

extern "C" {
#include <ansilove.h>
}

std::string RenderBulletin(const std::string& input, const std::string& output) {
  // libansilove takes anything and says little about what it could not use:
  // what is no bulletin is named here first.
  std::string bytes;
  std::string error = ReadBulletinFile(input, "render", bytes);
  if (!error.empty()) return error;
  struct ansilove_ctx ctx;
  struct ansilove_options options;
  if (ansilove_init(&ctx, &options) != 0) return "libansilove cannot start";
  options.columns = 80;
  options.font = ANSILOVE_FONT_CP437;
  options.bits = 8;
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
