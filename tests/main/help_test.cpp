// quovalen --help and --version: every byte they print, and that they touch no
// file of the drive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

// Compared byte for byte with what the program prints, so any change to its help, down to a line
// break or the final newline, has to be made here as well.
const char kHelp[] =
    "Usage: quovalen\n"
    "\n"
    "Reads the pledge drive from QVL.CTL and QVL.DAT in the current directory\n"
    "(it only reads them) and writes two 78-column bulletins in code page 437\n"
    "into the directory that QVL.CTL names: first the colour bulletin (ANSI),\n"
    "then the plain one. A line on standard error follows each bulletin, once\n"
    "it is flushed to the disk. A bulletin named NUL is done without; CON, AUX,\n"
    "PRN, COMn and LPTn are devices not attached here (error 152). A bulletin\n"
    "that is one of the inputs, or not a regular file, is refused (error 5)\n"
    "before anything is truncated. Bulletins are rewritten in place: run one\n"
    "at a time, and again after a failure.\n"
    "Takes no options; --help and --version alone print this or the version.\n"
    "\n"
    "Exit codes: 0 both bulletins written; 2 to 162 the DOS error number of the\n"
    "failed file operation (\"Runtime error NNN at SSSS:OOOO.\" on standard\n"
    "output; a file-size limit is 101, disk full); 255 interrupted by Ctrl-C,\n"
    "unless Ctrl-C was set to be ignored. SIGTERM and SIGHUP end the run at\n"
    "once, leaving the bulletins written so far.\n"
    "\n"
    "What a report means for the drive: run \"qvltool check\" in the drive's\n"
    "directory; it says in words what would stop the run and what to do.\n"
    "See quovalen(1) and qvltool(1).\n";

struct Case {
  // The one argument the program gets. The help promises an answer only when the option stands
  // alone, so no case combines two.
  const char* arg;
  const char* out;
};

const Case kCases[] = {
    {"--help", kHelp},
    {"--version", "quovalen 1.0.0\n"},
};

TEST(HelpTest, PrintsEveryByteAndTouchesNoFile) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.arg);
    // A fresh directory for each case, so that a file left by the first run cannot show up in the
    // listing of the second.
    TempDir dir;
    // Empty inputs: a run in place of the answer would stop with error 100
    // and a report. Nothing is made or changed beside them.
    WriteFile(dir / "QVL.CTL", "");
    WriteFile(dir / "QVL.DAT", "");
    RunOptions options;
    options.args = {c.arg};
    RunResult result = RunProgram(QuovalenBinary(), dir.path(), options);
    // A run that went on to read the empty control file would exit with 100, so 0 here means that
    // the option was answered first.
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
    // Compared as an ordered list: one file more, one fewer or one renamed fails the test.
    EXPECT_EQ(ListDirectory(dir.path()), (std::vector<std::string>{"QVL.CTL", "QVL.DAT"}));
    // The listing sees only names; reading the file back shows that it is still empty.
    EXPECT_EQ(ReadFile(dir / "QVL.CTL"), "");
  }
}

}  // namespace
