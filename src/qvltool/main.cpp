// qvltool: makes, reads and looks at the files of a quovalen pledge drive.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "qvltool/drive.h"
#include "qvltool/files.h"
#include "qvltool/render.h"
#include "qvltool/show.h"

namespace {

constexpr int kDone = 0;
constexpr int kBadInput = 1;
constexpr int kUsage = 2;

const char kStarterDrive[] = R"(# A starter pledge drive: the bulletins go into the directory of the drive.
[control]
bulletin_dir = "."
colour_file = "QVLCOL.ANS"
plain_file = "QVLPLAIN.ASC"

[[door]]
slot = 1
name = "The board itself"
cost = 0
status = "evaluating"

[[door]]
slot = 2
name = "First door"
status = "need_pledges"
cost = 25
pledged = 0
paid = 0
)";

int Fail(const std::string& message) {
  std::cerr << "qvltool: " << message << "\n";
  return kBadInput;
}

std::string In(const std::string& dir, const char* name) { return dir + "/" + name; }

int WriteDrive(const Drive& drive, const std::string& dir) {
  if (drive.doors.empty())
    std::cerr << "qvltool: warning: no doors; quovalen stops on an empty QVL.DAT with error 100\n";
  // Both temporaries are complete before either file is replaced.
  PendingFile control, doors;
  std::string error = PrepareFile(In(dir, "QVL.CTL"), ControlBytes(drive), control);
  if (!error.empty()) return Fail(error);
  error = PrepareFile(In(dir, "QVL.DAT"), DoorBytes(drive), doors);
  if (!error.empty()) {
    DiscardFile(control);
    return Fail(error);
  }
  error = CommitFile(control);
  if (!error.empty()) {
    DiscardFile(doors);
    return Fail(error);
  }
  error = CommitFile(doors);
  return error.empty() ? kDone : Fail(error);
}

int Init(const std::string& dir, bool force) {
  if (!force)
    for (const char* name : {"QVL.CTL", "QVL.DAT"})
      if (access(In(dir, name).c_str(), F_OK) == 0)
        return Fail(In(dir, name) + " exists; --force replaces it");
  std::vector<std::string> errors;
  Drive drive = ParseToml(kStarterDrive, "starter drive", errors);
  return WriteDrive(drive, dir);
}

int Dump(const std::string& dir, const std::string& output) {
  std::string error;
  auto control = ReadWholeFile(In(dir, "QVL.CTL"), error);
  if (!control) return Fail(error);
  auto doors = ReadWholeFile(In(dir, "QVL.DAT"), error);
  if (!doors) return Fail(error);
  std::vector<std::string> warnings;
  std::string toml = DumpToml(ReadDrive(*control, *doors, warnings));
  for (const std::string& w : warnings) std::cerr << "qvltool: warning: " << w << "\n";
  if (output.empty() || output == "-") {
    std::cout << toml;
    return std::cout.flush() ? kDone : Fail("cannot write standard output");
  }
  error = WriteFileAtomically(output, toml);
  return error.empty() ? kDone : Fail(error);
}

int Build(const std::string& file, const std::string& dir) {
  std::string error;
  auto text = ReadWholeFile(file, error);
  if (!text) return Fail(error);
  std::vector<std::string> errors;
  Drive drive = ParseToml(*text, file, errors);
  if (!errors.empty()) {
    for (const std::string& e : errors) std::cerr << e << "\n";
    return kBadInput;
  }
  return WriteDrive(drive, dir);
}

int Show(const std::string& file, bool plain) {
  std::string error;
  auto bytes = ReadWholeFile(file, error);
  if (!bytes) return Fail(error);
  std::cout << ShowBulletin(*bytes, plain);
  if (!plain) std::cout << "\x1b[0m";  // leave the terminal as it was
  return std::cout.flush() ? kDone : Fail("cannot write standard output");
}

int Render(const std::string& file, const std::string& output) {
  std::string error = RenderBulletin(file, output);
  return error.empty() ? kDone : Fail(error);
}

}  // namespace

int main(int argc, char** argv) {
  // Past a file-size limit a write fails (and is reported, its temporary
  // removed) instead of the kernel killing the tool halfway.
  std::signal(SIGXFSZ, SIG_IGN);
  CLI::App app{"qvltool: makes, reads and looks at the files of a quovalen pledge drive"};
  app.require_subcommand(1);
  app.set_version_flag("--version", "qvltool " QUOVALEN_VERSION);

  std::string dir = ".", output, file;
  bool force = false, plain = false;

  auto* init = app.add_subcommand("init", "write a starter QVL.CTL and QVL.DAT into DIR");
  init->add_option("DIR", dir, "directory of the drive (default: the current one)");
  init->add_flag("--force", force, "replace files that exist");

  auto* dump = app.add_subcommand("dump", "both files of DIR as one TOML document");
  dump->add_option("DIR", dir, "directory of the drive (default: the current one)");
  dump->add_option("-o,--output", output, "write to FILE instead of standard output");

  auto* build = app.add_subcommand("build", "QVL.CTL and QVL.DAT in DIR from a TOML document");
  build->add_option("FILE", file, "the TOML document")->required();
  build->add_option("DIR", dir, "directory to write into (default: the current one)");

  auto* show = app.add_subcommand("show", "a bulletin on this terminal, as callers see it");
  show->add_option("FILE", file, "the bulletin")->required();
  show->add_flag("--plain", plain, "drop the colour escape sequences");

  auto* render = app.add_subcommand("render", "a bulletin as a PNG picture of 80 columns");
  render->add_option("FILE", file, "the bulletin")->required();
  render->add_option("-o,--output", output, "the PNG file to write")->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    int code = app.exit(e);
    return code == 0 ? kDone : kUsage;
  }
  if (*init) return Init(dir, force);
  if (*dump) return Dump(dir, output);
  if (*build) return Build(file, dir);
  if (*show) return Show(file, plain);
  if (*render) return Render(file, output);
  return kUsage;
}
