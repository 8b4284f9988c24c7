// quovalen --help and --version: every byte they print, and that they touch no
// file of the drive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

const char kHelp[] =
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
    "output); 255 interrupted by Ctrl-C.\n"
    "A bulletin named NUL is done without; CON, AUX, PRN, COMn and LPTn are\n"
    "devices not attached here (error 152). A file-size limit is error 101,\n"
    "disk full. A Ctrl-C set to be ignored stays ignored; SIGTERM and SIGHUP\n"
    "end the run at once, leaving the bulletins written so far.\n"
    "\n"
    "What a report means for the drive: run \"qvltool check\" in the drive's\n"
    "directory; it says in words what would stop the run and what to do.\n"
    "See quovalen(1) and qvltool(1).\n";

struct Case {
  const char* arg;
  const char* out;
};

const Case kCases[] = {
    {"--help", kHelp},
    // The short forms, and DOS's /?, as a sysop types them.
    {"-h", kHelp},
    {"-?", kHelp},
    {"/?", kHelp},
    {"--version", "quovalen 1.0.0\n"},
};

TEST(HelpTest, PrintsEveryByteAndTouchesNoFile) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.arg);
    TempDir dir;
    // Empty inputs: a run in place of the answer would stop with error 100
    // and a report. Nothing is made or changed beside them.
    WriteFile(dir / "QVL.CTL", "");
    WriteFile(dir / "QVL.DAT", "");
    RunOptions options;
    options.args = {c.arg};
    RunResult result = RunProgram(QuovalenBinary(), dir.path(), options);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ListDirectory(dir.path()), (std::vector<std::string>{"QVL.CTL", "QVL.DAT"}));
    EXPECT_EQ(ReadFile(dir / "QVL.CTL"), "");
  }
  // Within 80 columns, every line.
  std::string help = kHelp;
  for (size_t start = 0, end; (end = help.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
}

}  // namespace
