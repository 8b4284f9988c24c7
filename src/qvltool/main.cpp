// qvltool: makes, checks, edits and looks at the files of a quovalen pledge
// drive. Each subcommand is one row of the table below: its name, what it
// does, what its drive needs before its body runs (the set-up), and a
// function that declares its own options and gives back the run. The dispatch
// makes the drive ready once, as the row says, and hands it to the body, which
// lives with its command. What a command ends with comes back up as a value,
// and only main says it and exits with its code.
#include <CLI/CLI.hpp>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/tool_console.h"
#include "platform/tool_files.h"
#include "platform/tool_interrupt.h"
#include "qvltool/build.h"
#include "qvltool/check.h"
#include "qvltool/command.h"
#include "qvltool/dump.h"
#include "qvltool/edit_command.h"
#include "qvltool/init.h"
#include "qvltool/pledges.h"
#include "qvltool/render.h"
#include "qvltool/set_up.h"
#include "qvltool/show.h"
#include "qvltool/subcommand.h"
#include "text/help_lines.h"

namespace {

// One subcommand: `define` declares its options on `command`, those of the
// set-up into `drive`, and gives back its run.
struct Subcommand {
  const char* name;
  const char* description;
  SetUp setUp;
  DefineCommand define;
};

const Subcommand kSubcommands[] = {
    {"init", "write a starter QVL.CTL and QVL.DAT into DIR (made if missing)", SetUp::NewDrive, DefineInit},
    {"dump", "both files of DIR as one TOML document, with what would stop quovalen as warnings", SetUp::SharedRead,
     DefineDump},
    {"build", "QVL.CTL and QVL.DAT in DIR from a TOML document", SetUp::NewDrive, DefineBuild},
    {"pledge", "add AMOUNT dollars to the pledged amount of door SLOT", SetUp::EditLock, DefinePledge},
    {"pay", "add AMOUNT dollars to the paid amount of door SLOT", SetUp::EditLock, DefinePay},
    {"set", "set fields of door SLOT: name, status, cost, pledged, paid (KEY=VALUE ... [DIR])", SetUp::EditLock,
     DefineSet},
    {"pledges", "who pledged and paid what, per door and per caller, from the ledger of DIR", SetUp::SharedRead,
     DefinePledges},
    {"check", "say what would make tonight's quovalen run in DIR stop or do harm", SetUp::None, DefineCheck},
    {"show", "a bulletin on this terminal, as callers see it", SetUp::None, DefineShow},
    {"render", "a bulletin as a PNG picture of 80 columns", SetUp::None, DefineRender},
};

std::string SubcommandNames() {
  std::string names;
  for (const Subcommand& s : kSubcommands) names += (names.empty() ? "" : ", ") + std::string(s.name);
  return names;
}

// The command's arguments checked, its drive made ready as its row says, and
// its body run on it; the drive's lock, in `drive`, is held until the tool
// ends.
Outcome Dispatch(const Subcommand& command, const DriveArguments& arguments, const Run& run, DriveAtHand& drive) {
  if (run.checks)
    if (Outcome s = run.checks(drive); s.ended()) return s;
  if (Outcome s = SetUpDrive(command.setUp, "qvltool " + std::string(command.name), arguments, run.located, drive);
      s.ended())
    return s;
  Outcome outcome = run.body(drive);
  if (command.setUp == SetUp::NewDrive && outcome.ended()) TakeBackWhereNoDrive(drive);
  return outcome;
}

// The command's end said on standard error, after all it wrote itself, and
// its exit code.
int Exit(const Outcome& outcome) {
  std::cerr << Said(outcome);
  return outcome.exitCode;
}

// CLI11 writes each description on one line, however long.
struct HelpFormatter : CLI::Formatter {
  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
    return FitHelpLines(CLI::Formatter::make_help(app, std::move(name), mode), 80);
  }
};

}  // namespace

int main(int argc, char** givenArgv) {
  HoldClosedStandardStreams();
  std::vector<std::string> arguments = Utf8Arguments(argc, givenArgv);
  std::vector<char*> argvUtf8;
  for (std::string& argument : arguments) argvUtf8.push_back(argument.data());
  argvUtf8.push_back(nullptr);
  char** argv = argvUtf8.data();
  // Past a file-size limit a write fails (and is reported, its temporary
  // removed) instead of the tool being ended halfway.
  KeepFileSizeLimitFromEndingTheTool();
  // What qvltool writes is UTF-8, the same bytes on every host.
  UseUtf8Console();
  EndOnInterrupt("qvltool: interrupted; nothing was changed\n");
  CLI::App app{"qvltool: makes, checks, edits and looks at the files of a quovalen pledge drive", "qvltool"};
  app.require_subcommand(1);
  // Options are "-o" and "--wait" on every host: on Windows a path may begin
  // with "/" too, and is a path there.
  app.allow_windows_style_options(false);
  app.set_version_flag("--version", "qvltool " QUOVALEN_VERSION);
  // The usage in lines of 80 columns, for -h, -? and DOS's /? as for --help,
  // of qvltool and of each command (which takes both from here).
  app.formatter(std::make_shared<HelpFormatter>());
  app.set_help_flag("-h,-?,--help", "Print this help message and exit");
  std::string help = "--help";
  for (int i = 1; i < argc && i <= 2; ++i)
    if (std::string(argv[i]) == "/?" && (i == 1 || argv[1][0] != '-')) argv[i] = help.data();

  if (argc >= 2 && argv[1][0] != '-') {
    bool known = false;
    for (const Subcommand& s : kSubcommands) known = known || std::string(argv[1]) == s.name;
    if (!known) {
      std::cerr << "qvltool: unknown subcommand '" << argv[1] << "'; the subcommands are " << SubcommandNames()
                << " (qvltool --help tells more)\n";
      return kUsage;
    }
  }
  // Each command's options of its drive, where CLI11 sets them.
  std::vector<DriveArguments> drives(std::size(kSubcommands));
  std::vector<std::pair<CLI::App*, Run>> runs;
  for (size_t i = 0; i < std::size(kSubcommands); ++i) {
    CLI::App* command = app.add_subcommand(kSubcommands[i].name, kSubcommands[i].description);
    runs.emplace_back(command, kSubcommands[i].define(*command, drives[i]));
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    int code = app.exit(e);
    return code == 0 ? kDone : kUsage;
  }
  DriveAtHand drive;
  for (size_t i = 0; i < runs.size(); ++i)
    if (*runs[i].first) return Exit(Dispatch(kSubcommands[i], drives[i], runs[i].second, drive));
  return kUsage;
}
