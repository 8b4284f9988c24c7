/*
 * Turns a bulletin's bytes into terminal text in one pass: a whole colour sequence is copied or
 * skipped, and the other bytes are translated one by one. The command reads the file, prints that
 * text and gives back whether standard output took it.
 */
#include "qvltool/show.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>

#include "qvltool/bulletin_file.h"
#include "qvltool/command.h"
#include "text/cp437_text.h"

namespace {

// The length of the colour sequence at `i`, or 0 when none starts there.
size_t ColourSequenceAt(const std::string& bytes, size_t i) {
  if (bytes[i] != '\x1b' || i + 1 >= bytes.size() || bytes[i + 1] != '[') return 0;
  size_t j = i + 2;
  while (j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';')) ++j;
  // ESC [1;31m gives 7. A sequence that the end of the bytes cuts off gives 0, so its ESC is
  // translated like an ordinary byte.
  return (j < bytes.size() && bytes[j] == 'm') ? j + 1 - i : 0;
}

}  // namespace

std::string ShowBulletin(const std::string& bytes, bool plain) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (size_t length = ColourSequenceAt(bytes, i)) {
      if (!plain) out += bytes.substr(i, length);
      // The loop's own ++i takes the last step: a sequence of 7 bytes moves i by 6 here.
      i += length - 1;
    } else if (bytes[i] == '\r' || bytes[i] == '\n') {
      out += bytes[i];
    } else {
      // NUL goes in as a space, so it takes up one column.
      out += Cp437ToUtf8(std::string(1, bytes[i] == '\0' ? ' ' : bytes[i]));
    }
  }
  return out;
}

Outcome Show(const std::string& file, bool plain) {
  std::string bytes;
  Status status = ReadBulletinFile(file, "show", bytes);
  if (!status.ok()) return Fail(status);
  std::cout << ShowBulletin(bytes, plain);
  if (!plain) std::cout << "\x1b[0m";  // leave the terminal as it was
  return StandardOutputWritten();
}

namespace {

struct BulletinOptions {
  std::string file, output;
  bool plain = false;
};

}  // namespace

Run DefineShow(CLI::App& c, DriveArguments&) {
  auto o = std::make_shared<BulletinOptions>();
  c.add_option("FILE", o->file, "the bulletin")->required()->type_name("FILE");
  c.add_flag("--plain", o->plain, "drop the colour escape sequences");
  return {{}, {}, [o](DriveAtHand&) { return Show(o->file, o->plain); }};
}
