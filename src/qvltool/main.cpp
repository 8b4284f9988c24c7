// qvltool: makes, checks, edits and looks at the files of a quovalen pledge
// drive. Each subcommand is one row of the table below: its name, what it
// does, what its drive needs before its body runs (the set-up), and a
// function that declares its own options and gives back the run. The dispatch
// makes the drive ready once, as the row says, and hands it to the body, which
// lives with its command. What a command ends with comes back up as a value,
// and only main says it and exits with its code.
#include <CLI/CLI.hpp>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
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
#include "qvltool/output_file.h"
#include "qvltool/pledges.h"
#include "qvltool/render.h"
#include "qvltool/set_up.h"
#include "qvltool/show.h"

namespace {

// A command as its command line gave it: its arguments checked before its
// drive is looked at (`checks`; init makes its directory there), its own check
// once the drive's files are found (`located`), and its body. Each may be left
// empty but the body.
struct Run {
  std::function<Outcome(DriveAtHand&)> checks;
  std::function<Outcome()> located;
  std::function<Outcome(DriveAtHand&)> body;
};

// One subcommand: `define` declares its options on `command`, those of the
// set-up into `drive`, and gives back its run.
struct Subcommand {
  const char* name;
  const char* description;
  SetUp setUp;
  Run (*define)(CLI::App& command, DriveArguments& drive);
};

void DirArgument(CLI::App& command, std::string& dir) {
  command.add_option("DIR", dir, "directory of the drive (default: the current one)")->type_name("DIR");
}

void WaitOption(CLI::App& command, int& wait) {
  command.add_option("--wait", wait, "seconds to wait for another edit of the drive to finish")
      ->type_name("SECONDS")
      ->check(CLI::Range(0, 3600));
}

void ForceOption(CLI::App& command, bool& force) {
  command.add_flag("--force", force, "replace a drive that is there");
}

// The argument DIR named as a directory.
std::function<Outcome(DriveAtHand&)> DirectoryGiven(const DriveArguments& drive) {
  return [&drive](DriveAtHand&) { return RefuseNoDirectory(drive.dir, "not"); };
}

struct BulletinOptions {
  std::string file, output;
  bool plain = false;
};

Run DefineInit(CLI::App& c, DriveArguments& drive) {
  DirArgument(c, drive.dir);
  ForceOption(c, drive.force);
  WaitOption(c, drive.waitSeconds);
  return {[&drive](DriveAtHand& at) { return MakeDriveDirectory(drive.dir, at); }, {}, Init};
}

Run DefineDump(CLI::App& c, DriveArguments& drive) {
  auto output = std::make_shared<std::string>();
  DirArgument(c, drive.dir);
  c.add_option("-o,--output", *output, "write to FILE instead of standard output")->type_name("FILE");
  return {DirectoryGiven(drive),
          [&drive, output] {
            return output->empty() || *output == "-" ? Going() : RefuseOutputOverDrive(*output, {drive.dir});
          },
          [output](DriveAtHand& at) { return Dump(at, *output); }};
}

Run DefineBuild(CLI::App& c, DriveArguments& drive) {
  auto file = std::make_shared<std::string>();
  auto document = std::make_shared<BuildDocument>();
  c.add_option("FILE", *file, "the TOML document")->required()->type_name("FILE");
  DirArgument(c, drive.dir);
  ForceOption(c, drive.force);
  WaitOption(c, drive.waitSeconds);
  return {[&drive, file, document](DriveAtHand&) {
            Outcome s = RefuseNoDirectory(drive.dir, "not");
            return s.ended() ? s : ReadBuildDocument(*file, *document);
          },
          {},
          [document](DriveAtHand& at) { return Build(at, *document); }};
}

Run DefineAmount(CLI::App& c, DriveArguments& drive, bool paid) {
  struct AmountOptions {
    std::string slot, amount, from;
    AmountEdit edit;
  };
  auto o = std::make_shared<AmountOptions>();
  o->edit.paid = paid;
  c.add_option("SLOT", o->slot, "the door's slot, 1 to 50")->required();
  c.add_option("AMOUNT", o->amount, "whole dollars, 1 to 65535")->required();
  DirArgument(c, drive.dir);
  WaitOption(c, drive.waitSeconds);
  CLI::Option* from =
      c.add_option("--from", o->from, "who pledged or paid: the entry goes into the ledger too")->type_name("NAME");
  return {[&drive, o, from](DriveAtHand&) {
            return ReadAmountEdit(o->slot, o->amount, drive.dir, from->count() > 0, o->from, o->edit);
          },
          {},
          [o](DriveAtHand& at) { return PledgeOrPay(at, o->edit); }};
}

Run DefineSet(CLI::App& c, DriveArguments& drive) {
  auto words = std::make_shared<std::vector<std::string>>();
  auto edit = std::make_shared<FieldsEdit>();
  WaitOption(c, drive.waitSeconds);
  c.add_flag("--force", edit->force, "rename or blank a door that has pledges, payments or ledger lines");
  c.add_option("SLOT KEY=VALUE... [DIR]", *words, "the slot, then its fields, then the drive's directory")
      ->required()
      ->expected(2, -1)
      ->type_name("");
  return {[&drive, words, edit](DriveAtHand&) { return ReadFieldsEdit(*words, drive.dir, *edit); },
          {},
          [edit](DriveAtHand& at) { return SetDoorFields(at, *edit); }};
}

Run DefinePledges(CLI::App& c, DriveArguments& drive) {
  auto csv = std::make_shared<bool>(false);
  DirArgument(c, drive.dir);
  c.add_flag("--csv", *csv, "as CSV for a spreadsheet");
  return {DirectoryGiven(drive), {}, [csv](DriveAtHand& at) { return Pledges(at, *csv); }};
}

Run DefineCheck(CLI::App& c, DriveArguments& drive) {
  DirArgument(c, drive.dir);
  // `check` looks at the drive itself, as the run would find it.
  return {DirectoryGiven(drive), {}, [&drive](DriveAtHand&) { return Check(drive.dir); }};
}

Run DefineShow(CLI::App& c, DriveArguments&) {
  auto o = std::make_shared<BulletinOptions>();
  c.add_option("FILE", o->file, "the bulletin")->required()->type_name("FILE");
  c.add_flag("--plain", o->plain, "drop the colour escape sequences");
  return {{}, {}, [o](DriveAtHand&) { return Show(o->file, o->plain); }};
}

Run DefineRender(CLI::App& c, DriveArguments&) {
  auto o = std::make_shared<BulletinOptions>();
  c.add_option("FILE", o->file, "the bulletin")->required()->type_name("FILE");
  c.add_option("-o,--output", o->output, "the PNG file to write")->required()->type_name("FILE");
  return {{}, {}, [o](DriveAtHand&) { return Render(o->file, o->output); }};
}

const Subcommand kSubcommands[] = {
    {"init", "write a starter QVL.CTL and QVL.DAT into DIR (made if missing)", SetUp::NewDrive, DefineInit},
    {"dump", "both files of DIR as one TOML document, with what would stop quovalen as warnings", SetUp::SharedRead,
     DefineDump},
    {"build", "QVL.CTL and QVL.DAT in DIR from a TOML document", SetUp::NewDrive, DefineBuild},
    {"pledge", "add AMOUNT dollars to the pledged amount of door SLOT", SetUp::EditLock,
     [](CLI::App& c, DriveArguments& drive) { return DefineAmount(c, drive, false); }},
    {"pay", "add AMOUNT dollars to the paid amount of door SLOT", SetUp::EditLock,
     [](CLI::App& c, DriveArguments& drive) { return DefineAmount(c, drive, true); }},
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
