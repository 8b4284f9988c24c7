// Every file operation of a complete run, failed in turn with each host error
// it can meet, on the test build of the program that takes a fault on request.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/bulletin_text.h"
#include "support/fixtures.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

// Runs the program once for each pairing of a file operation with an error listed for it, and
// checks the exit code, both output streams and the files left behind. RunOperations lists the
// operations in the order the run performs them, so an entry's index plus one is the number passed
// as QVL_FAULT_AT, while ErrorsOf gives the errors and expected codes by kind. Each run starts in
// a fresh directory filled by Prepare, and stamps taken beforehand show whether the input files
// were written to.
enum class Kind { OpenInput, Read, EndOfFile, CloseInput, Create, Write, CloseBulletin };

struct ErrorCase {
  int err;
  int code;  // the DOS error number it must be reported as
};

// The host errors each kind of operation can meet, and their numbers.
std::vector<ErrorCase> ErrorsOf(Kind kind) {
  // The number depends on the operation as well as on the error: ENOENT is 2 when an input is
  // opened but 3 when a bulletin is created, and EIO is 162, 161 or 160 by kind.
  switch (kind) {
    case Kind::OpenInput:
      return {{ENOENT, 2}, {EACCES, 5}, {EMFILE, 4}, {ENXIO, 152}, {EIO, 162}};
    case Kind::Read:
      return {{EIO, 161}, {EISDIR, 5}, {ENXIO, 152}};
    case Kind::EndOfFile:
      return {{EIO, 161}, {EOVERFLOW, 162}};
    case Kind::CloseInput:
      return {{EIO, 160}};
    case Kind::Create:
      return {{ENOENT, 3}, {ENOTDIR, 3}, {EACCES, 5}, {EISDIR, 5}, {EMFILE, 4}, {ENFILE, 4}, {EROFS, 150}, {ENOSPC, 101}, {EDQUOT, 101}};
    case Kind::Write:
      return {{ENOSPC, 101}, {EDQUOT, 101}, {EFBIG, 101}, {EIO, 160}, {EROFS, 150}};
    case Kind::CloseBulletin:
      return {{ENOSPC, 101}, {EDQUOT, 101}, {EIO, 160}};
  }
  return {};
}

struct Operation {
  Kind kind;
  const char* location;
  int bulletin;    // 0 while loading, 1 colour, 2 plain
  int linesBefore; // bulletin lines complete when a write or close fails
};

// The worked example's run: the control file, five door records, then each
// bulletin's create, nine line writes and close.
std::vector<Operation> RunOperations() {
  std::vector<Operation> ops = {
      {Kind::OpenInput, "00E1:0041", 0, 0},
      {Kind::Read, "00E1:0066", 0, 0},
      {Kind::CloseInput, "0000:00A3", 0, 0},
      {Kind::OpenInput, "0103:0046", 0, 0},
  };
  // Each record is a read followed by an end-of-file test, so the five records are operations 5 to
  // 14 and the close after them is 15.
  for (int record = 0; record < 5; ++record) {
    ops.push_back({Kind::Read, "0103:008B", 0, 0});
    ops.push_back({Kind::EndOfFile, "0103:00A9", 0, 0});
  }
  ops.push_back({Kind::CloseInput, "0000:00D9", 0, 0});
  // The sixth and seventh lines are written from the same place in the program, so they share a
  // location.
  const char* lineSites[9] = {"0158:00C7", "0158:019E", "0158:0270", "0158:0361", "0158:03E5",
                              "0158:05B2", "0158:05B2", "0158:0668", "0158:0781"};
  for (int bulletin = 1; bulletin <= 2; ++bulletin) {
    ops.push_back({Kind::Create, "0158:0052", bulletin, 0});
    // The line's index is also the number of lines already complete: when the fifth write fails,
    // the index is 4 and four lines must be in the file.
    for (int line = 0; line < 9; ++line) ops.push_back({Kind::Write, lineSites[line], bulletin, line});
    ops.push_back({Kind::CloseBulletin, "0158:07C4", bulletin, 9});
  }
  return ops;
}

// The count must not exceed the number of lines; 0 is the case of a failed first write.
std::string FirstLines(const std::vector<std::string>& lines, int count) {
  return Join(std::vector<std::string>(lines.begin(), lines.begin() + count));
}

// The time is kept beside the bytes because rewriting a file with identical contents would not
// show in the bytes alone.
struct Stamp {
  std::string bytes;
  struct timespec mtime;
};

Stamp StampOf(const std::string& path) {
  struct stat st;
  stat(path.c_str(), &st);
  return {ReadFile(path), st.st_mtim};
}

void ExpectUnchanged(const std::string& path, const Stamp& before) {
  Stamp after = StampOf(path);
  EXPECT_EQ(after.bytes, before.bytes) << path;
  EXPECT_EQ(after.mtime.tv_sec, before.mtime.tv_sec) << path;
  EXPECT_EQ(after.mtime.tv_nsec, before.mtime.tv_nsec) << path;
}

class FaultTest : public ::testing::Test {
 protected:
  void Prepare(TempDir& dir) {
    // The directory must be there before the run, or creating a bulletin would fail without any
    // injected fault.
    std::filesystem::create_directory(dir / "OUT");
    WriteFile(dir / "QVL.CTL", ControlFile("OUT", "QVLCOL.ANS", "QVLPLAIN.ASC"));
    WriteFile(dir / "QVL.DAT", DoorFile(WorkedExampleDoors()));
    // Back-dated, so that a write in the same clock tick would still show.
    struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    utimensat(AT_FDCWD, (dir / "QVL.CTL").c_str(), old, 0);
    utimensat(AT_FDCWD, (dir / "QVL.DAT").c_str(), old, 0);
  }
};

const std::string kColourLine = "OUT\\QVLCOL.ANS   created.\r\n";
const std::string kPlainLine = "OUT\\QVLPLAIN.ASC created.\r\n";

TEST_F(FaultTest, TheRunHasExactlyTheseOperations) {
  TempDir dir;
  Prepare(dir);
  Stamp control = StampOf(dir / "QVL.CTL"), doors = StampOf(dir / "QVL.DAT");
  RunOptions options;
  // The fault is set one past the last listed operation, at 38, so a run that matches the list
  // never reaches it. An operation too many would meet the error and spoil the clean exit expected
  // below.
  options.env = {{"QVL_FAULT_AT", std::to_string(RunOperations().size() + 1)}, {"QVL_FAULT_ERRNO", "5"}};
  RunResult result = RunProgram(QuovalenFaultyBinary(), dir.path(), options);
  EXPECT_EQ(result.exitCode, 0);
  ExpectUnchanged(dir / "QVL.CTL", control);
  ExpectUnchanged(dir / "QVL.DAT", doors);
  EXPECT_EQ(result.err, kColourLine + kPlainLine);
  EXPECT_EQ(ReadFile(dir / "OUT/QVLPLAIN.ASC"), Join(WorkedExamplePlain()));
}

TEST_F(FaultTest, EveryOperationWithEveryError) {
  const std::vector<Operation> ops = RunOperations();
  const std::vector<std::string> colour = WorkedExampleColour();
  const std::vector<std::string> plain = WorkedExamplePlain();
  int covered = 0;
  for (size_t n = 0; n < ops.size(); ++n) {
    const Operation& op = ops[n];
    for (const ErrorCase& error : ErrorsOf(op.kind)) {
      SCOPED_TRACE("operation " + std::to_string(n + 1) + " errno " + std::to_string(error.err) + " (" +
                   std::strerror(error.err) + ")");
      TempDir dir;
      Prepare(dir);
      Stamp control = StampOf(dir / "QVL.CTL"), doors = StampOf(dir / "QVL.DAT");
      RunOptions options;
      options.env = {{"QVL_FAULT_AT", std::to_string(n + 1)}, {"QVL_FAULT_ERRNO", std::to_string(error.err)}};
      RunResult result = RunProgram(QuovalenFaultyBinary(), dir.path(), options);

      char number[4];
      // Padded to three digits as the message prints it, so code 2 becomes 002; the fourth byte
      // holds the terminator.
      std::snprintf(number, sizeof number, "%03d", error.code);
      EXPECT_EQ(result.exitCode, error.code);
      EXPECT_EQ(result.out, std::string("Runtime error ") + number + " at " + op.location + ".\r\n");
      // Console lines only for bulletins finished and closed before the failure.
      EXPECT_EQ(result.err, op.bulletin == 2 ? kColourLine : "");

      std::string colourPath = dir / "OUT/QVLCOL.ANS", plainPath = dir / "OUT/QVLPLAIN.ASC";
      // A bulletin whose create failed must not exist at all, whereas a failed write or close
      // leaves the file with the lines completed before it.
      if (op.bulletin == 0 || (op.bulletin == 1 && op.kind == Kind::Create)) {
        EXPECT_FALSE(FileExists(colourPath));
      } else if (op.bulletin == 1) {
        EXPECT_EQ(ReadFile(colourPath), FirstLines(colour, op.linesBefore));
      } else {
        EXPECT_EQ(ReadFile(colourPath), Join(colour));
      }
      // The plain bulletin is created only after the colour one is closed, so a failure anywhere
      // in the colour bulletin means there is no plain file.
      if (op.bulletin < 2 || op.kind == Kind::Create) {
        EXPECT_FALSE(FileExists(plainPath));
      } else {
        EXPECT_EQ(ReadFile(plainPath), FirstLines(plain, op.linesBefore));
      }
      ExpectUnchanged(dir / "QVL.CTL", control);
      ExpectUnchanged(dir / "QVL.DAT", doors);
      ++covered;
    }
  }
  // The figure the README gives.
  EXPECT_EQ(ops.size(), 37u);
  // By kind, errors times operations: 10 for opening inputs, 18 for reads, 10 for end-of-file
  // tests, 2 for closing inputs, 18 for creates, 90 for writes and 6 for closing bulletins. A
  // change to either list changes this sum.
  EXPECT_EQ(covered, 154);
}

}  // namespace
