#include "quovalen/entry.h"

#include <cstring>

#include "drive/check.h"
#include "platform/console.h"
#include "platform/host_notes.h"
#include "quovalen/run.h"

namespace {

// Zero at start, as the run's records must be; kept for the whole run.
// Constant-initialised, so that the zeros come with the program image and no
// start-up code writes them.
constinit RunState g_state{};

const char kUsage[] =
    "Usage: quovalen\n"
    "\n"
    "Reads the pledge drive from QVL.CTL and QVL.DAT in the current directory\n"
    "(it only reads them) and writes two 78-column bulletins in code page 437\n"
    "into the directory that QVL.CTL names: first the colour bulletin (ANSI),\n"
    "then the plain one. A line on standard error follows each bulletin, once\n"
    "it is flushed to the disk. A bulletin that is one of the inputs, or not a\n"
    "regular file, is refused (error 5) before anything is truncated.\n"
    "Bulletins are rewritten in place: run one at a time, and again after a\n"
    "failure. Takes no options; --help (or -h, -?, /?) and --version alone\n"
    "print this or the version.\n"
    "\n"
    "Exit codes: 0 both bulletins written; 2 to 162 the DOS error number of the\n"
    "failed file operation (\"Runtime error NNN at SSSS:OOOO.\" on standard\n"
    "output); 255 interrupted by Ctrl-C.\n";

const char kSeeAlso[] =
    "\n"
    "What a report means for the drive: run \"qvltool check\" in the drive's\n"
    "directory; it says in words what would stop the run and what to do.\n"
    "See quovalen(1) and qvltool(1).\n";

const char kVersion[] = "quovalen " QUOVALEN_VERSION "\n";

}  // namespace

int QuovalenMain(int argc, char** argv) {
  // The program takes no arguments and ignores any, but a person's habit of
  // asking for help or the version is answered without touching a file.
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
                    std::strcmp(argv[1], "-?") == 0 || std::strcmp(argv[1], "/?") == 0)) {
    WriteStandardOutputText(kUsage);
    WriteStandardOutputText(kHostNotes);
    WriteStandardOutputText(kSeeAlso);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    WriteStandardOutputText(kVersion);
    return 0;
  }
  StartUp(g_state);
  RunStatus status = RunSequence(g_state);
  if (status.ok()) return 0;
  // The one place a stop becomes the report and the exit code.
  char report[40];
  WriteStandardOutput(report, FormatRuntimeError(status.code, status.site, report));
  return status.code;
}
