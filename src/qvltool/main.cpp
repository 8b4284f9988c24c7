// qvltool: makes, checks, edits and looks at the files of a quovalen pledge
// drive. Each subcommand is one row of the table below: its name, what it
// does, and a function that declares its own options and gives back the run.
#include <CLI/CLI.hpp>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "qvltool/check.h"
#include "qvltool/drive.h"
#include "qvltool/drive_files.h"
#include "qvltool/edit.h"
#include "platform/tool_files.h"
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

void Warn(const std::string& message) { std::cerr << "qvltool: warning: " << message << "\n"; }

// The drive's files in `dir`, or the message why they cannot be found.
bool Locate(const std::string& dir, DriveFiles& files, int& code) {
  std::string error = LocateDrive(dir, files);
  if (error.empty()) return true;
  code = Fail(error);
  return false;
}

int WriteDrive(const Drive& drive, const DriveFiles& files) {
  if (drive.doors.empty()) Warn("no doors; quovalen stops on an empty QVL.DAT with error 100");
  // Both temporaries are complete before either file is replaced.
  PendingFile control, doors;
  std::string error = PrepareFile(files.control, ControlBytes(drive), control);
  if (!error.empty()) return Fail(error);
  error = PrepareFile(files.doors, DoorBytes(drive), doors);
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

// Refuses to replace a drive that is there, unless told to.
bool RefuseExisting(const DriveFiles& files, bool force, const char* how, int& code) {
  if (force) return false;
  for (const std::string& path : {files.control, files.doors})
    if (PathExists(path)) {
      code = Fail(path + " exists; `" + how + " --force` replaces it (`qvltool dump` first keeps what it holds)");
      return true;
    }
  return false;
}

int Init(const std::string& dir, bool force) {
  std::string made = MakeDirectories(dir);
  if (!made.empty()) return Fail(made);
  DriveFiles files;
  int code = kDone;
  if (!Locate(dir, files, code) || RefuseExisting(files, force, "qvltool init", code)) return code;
  std::vector<std::string> errors;
  Drive drive = ParseToml(kStarterDrive, "starter drive", errors);
  code = WriteDrive(drive, files);
  if (code == kDone)
    std::cout << "wrote a starter drive: " << files.control << " and " << files.doors << "\n"
              << "next: `qvltool dump " << dir << " -o drive.toml`, edit drive.toml, then `qvltool build --force "
              << "drive.toml " << dir << "`; `qvltool check " << dir << "` before the nightly run\n";
  return code;
}

void PrintProblemsAsWarnings(const std::string& dir) {
  for (const Problem& problem : CheckDrive(dir, false)) Warn(problem.text);
}

int Dump(const std::string& dir, const std::string& output) {
  DriveFiles files;
  int code = kDone;
  if (!Locate(dir, files, code)) return code;
  std::string control, doors;
  std::string error = ReadWholeFile(files.control, control);
  if (error.empty()) error = ReadWholeFile(files.doors, doors);
  if (!error.empty()) return Fail(error);
  std::vector<std::string> warnings;
  std::string toml = DumpToml(ReadDrive(control, doors, warnings));
  for (const std::string& w : warnings) Warn(w);
  PrintProblemsAsWarnings(dir);
  if (output.empty() || output == "-") {
    std::cout << toml;
    return std::cout.flush() ? kDone : Fail("cannot write standard output");
  }
  error = WriteFileAtomically(output, toml);
  return error.empty() ? kDone : Fail(error);
}

int Build(const std::string& file, const std::string& dir, bool force) {
  std::string text;
  std::string error = ReadWholeFile(file, text);
  if (!error.empty()) return Fail(error);
  std::vector<std::string> errors;
  std::set<std::string> given;
  Drive drive = ParseToml(text, file, errors, &given);
  if (!errors.empty()) {
    for (const std::string& e : errors) std::cerr << e << "\n";
    return kBadInput;
  }
  DriveFiles files;
  int code = kDone;
  if (!Locate(dir, files, code) || RefuseExisting(files, force, "qvltool build", code)) return code;
  std::string oldControl, oldDoors;
  if (!ReadWholeFile(files.control, oldControl).empty()) oldControl.clear();
  if (!ReadWholeFile(files.doors, oldDoors).empty()) oldDoors.clear();
  for (const std::string& w : DroppedFields(oldControl, oldDoors, given)) Warn(w);
  return WriteDrive(drive, files);
}

// A slot number as given on the command line: 1 to 50.
bool ParseSlot(const std::string& text, int& slot) {
  if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  slot = std::stoi(text);
  return slot >= 1 && slot <= 50;
}

// Reads QVL.DAT of `dir`, lets `change` edit its bytes, writes it back whole
// and shows the door's row; nothing is written when the change refuses.
int EditDoors(const std::string& dir, const std::string& slotText,
              const std::function<std::string(std::string& doors, int slot)>& change) {
  int slot = 0;
  if (!ParseSlot(slotText, slot)) return Fail("slot must be a number from 1 to 50, not '" + slotText + "'");
  DriveFiles files;
  int code = kDone;
  if (!Locate(dir, files, code)) return code;
  std::string doors;
  std::string error = ReadWholeFile(files.doors, doors);
  if (!error.empty()) return Fail(error + " (`qvltool init` writes a starter drive)");
  error = change(doors, slot);
  if (!error.empty()) return Fail(files.doors + ": " + error);
  error = WriteFileAtomically(files.doors, doors);
  if (!error.empty()) return Fail(error);
  std::cout << ShownRow(doors, slot) << "\n";
  return kDone;
}

int Check(const std::string& dir) {
  std::vector<Problem> problems = CheckDrive(dir);
  int stops = 0;
  for (const Problem& problem : problems) {
    std::cout << (problem.stopsTheRun ? "error: " : "warning: ") << problem.text << "\n";
    stops += problem.stopsTheRun ? 1 : 0;
  }
  if (stops > 0) {
    std::cout << "quovalen would stop or do harm in " << dir << ": " << stops << " problem" << (stops > 1 ? "s" : "")
              << " to mend first\n";
    return kBadInput;
  }
  std::cout << "quovalen would go through in " << dir << "\n";
  return kDone;
}

int Show(const std::string& file, bool plain) {
  std::string bytes;
  std::string error = ReadWholeFile(file, bytes);
  if (!error.empty()) return Fail(error);
  std::cout << ShowBulletin(bytes, plain);
  if (!plain) std::cout << "\x1b[0m";  // leave the terminal as it was
  return std::cout.flush() ? kDone : Fail("cannot write standard output");
}

int Render(const std::string& file, const std::string& output) {
  std::string error = RenderBulletin(file, output);
  return error.empty() ? kDone : Fail(error);
}

// One subcommand: `define` declares its options on `command` and gives back
// the function that runs it with what the command line set.
using Run = std::function<int()>;
struct Subcommand {
  const char* name;
  const char* description;
  Run (*define)(CLI::App& command);
};

void DirArgument(CLI::App& command, std::string& dir) {
  command.add_option("DIR", dir, "directory of the drive (default: the current one)")->type_name("DIR");
}

struct DriveOptions {
  std::string dir = ".";
  std::string file;    // the document (build), or the output (dump)
  bool force = false;
};

struct AmountOptions {
  std::string slot, amount, dir = ".";
};

struct BulletinOptions {
  std::string file, output;
  bool plain = false;
};

Run DefineAmount(CLI::App& c, bool paid) {
  auto o = std::make_shared<AmountOptions>();
  c.add_option("SLOT", o->slot, "the door's slot, 1 to 50")->required();
  c.add_option("AMOUNT", o->amount, "whole dollars")->required();
  DirArgument(c, o->dir);
  return [o, paid] {
    return EditDoors(o->dir, o->slot, [o, paid](std::string& doors, int slot) {
      return AddAmount(doors, slot, paid, o->amount);
    });
  };
}

Run DefineSet(CLI::App& c) {
  auto words = std::make_shared<std::vector<std::string>>();
  c.add_option("SLOT KEY=VALUE... [DIR]", *words, "the slot, then its fields, then the drive's directory")
      ->required()
      ->expected(2, -1)
      ->type_name("");
  return [words] {
    std::vector<std::string> fields(words->begin() + 1, words->end());
    std::string dir = ".";
    if (fields.back().find('=') == std::string::npos) {
      dir = fields.back();
      fields.pop_back();
    }
    if (fields.empty()) return Fail("set needs at least one KEY=VALUE");
    return EditDoors(dir, words->front(), [fields](std::string& doors, int slot) {
      for (const std::string& field : fields) {
        size_t eq = field.find('=');
        if (eq == std::string::npos) return "'" + field + "' is not KEY=VALUE";
        std::string error = SetField(doors, slot, field.substr(0, eq), field.substr(eq + 1));
        if (!error.empty()) return error;
      }
      return std::string();
    });
  };
}

const Subcommand kSubcommands[] = {
    {"init", "write a starter QVL.CTL and QVL.DAT into DIR (made if missing)",
     [](CLI::App& c) -> Run {
       auto o = std::make_shared<DriveOptions>();
       DirArgument(c, o->dir);
       c.add_flag("--force", o->force, "replace a drive that is there");
       return [o] { return Init(o->dir, o->force); };
     }},
    {"dump", "both files of DIR as one TOML document, with what would stop quovalen as warnings",
     [](CLI::App& c) -> Run {
       auto o = std::make_shared<DriveOptions>();
       DirArgument(c, o->dir);
       c.add_option("-o,--output", o->file, "write to FILE instead of standard output")->type_name("FILE");
       return [o] { return Dump(o->dir, o->file); };
     }},
    {"build", "QVL.CTL and QVL.DAT in DIR from a TOML document",
     [](CLI::App& c) -> Run {
       auto o = std::make_shared<DriveOptions>();
       c.add_option("FILE", o->file, "the TOML document")->required()->type_name("FILE");
       DirArgument(c, o->dir);
       c.add_flag("--force", o->force, "replace a drive that is there");
       return [o] { return Build(o->file, o->dir, o->force); };
     }},
    {"pledge", "add AMOUNT dollars to the pledged amount of door SLOT",
     [](CLI::App& c) { return DefineAmount(c, false); }},
    {"pay", "add AMOUNT dollars to the paid amount of door SLOT", [](CLI::App& c) { return DefineAmount(c, true); }},
    {"set", "set fields of door SLOT: name, status, cost, pledged, paid (KEY=VALUE ... [DIR])", DefineSet},
    {"check", "say what would make tonight's quovalen run in DIR stop or do harm",
     [](CLI::App& c) -> Run {
       auto o = std::make_shared<DriveOptions>();
       DirArgument(c, o->dir);
       return [o] { return Check(o->dir); };
     }},
    {"show", "a bulletin on this terminal, as callers see it",
     [](CLI::App& c) -> Run {
       auto o = std::make_shared<BulletinOptions>();
       c.add_option("FILE", o->file, "the bulletin")->required()->type_name("FILE");
       c.add_flag("--plain", o->plain, "drop the colour escape sequences");
       return [o] { return Show(o->file, o->plain); };
     }},
    {"render", "a bulletin as a PNG picture of 80 columns",
     [](CLI::App& c) -> Run {
       auto o = std::make_shared<BulletinOptions>();
       c.add_option("FILE", o->file, "the bulletin")->required()->type_name("FILE");
       c.add_option("-o,--output", o->output, "the PNG file to write")->required()->type_name("FILE");
       return [o] { return Render(o->file, o->output); };
     }},
};

std::string SubcommandNames() {
  std::string names;
  for (const Subcommand& s : kSubcommands) names += (names.empty() ? "" : ", ") + std::string(s.name);
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  // Past a file-size limit a write fails (and is reported, its temporary
  // removed) instead of the tool being ended halfway.
  KeepFileSizeLimitFromEndingTheTool();
  CLI::App app{"qvltool: makes, checks, edits and looks at the files of a quovalen pledge drive", "qvltool"};
  app.require_subcommand(1);
  app.set_version_flag("--version", "qvltool " QUOVALEN_VERSION);

  if (argc >= 2 && argv[1][0] != '-') {
    bool known = false;
    for (const Subcommand& s : kSubcommands) known = known || std::string(argv[1]) == s.name;
    if (!known) {
      std::cerr << "qvltool: unknown subcommand '" << argv[1] << "'; the subcommands are " << SubcommandNames()
                << " (qvltool --help tells more)\n";
      return kUsage;
    }
  }
  std::vector<std::pair<CLI::App*, Run>> runs;
  for (const Subcommand& s : kSubcommands) {
    CLI::App* command = app.add_subcommand(s.name, s.description);
    runs.emplace_back(command, s.define(*command));
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    int code = app.exit(e);
    return code == 0 ? kDone : kUsage;
  }
  for (auto& [command, run] : runs)
    if (*command) return run();
  return kUsage;
}
