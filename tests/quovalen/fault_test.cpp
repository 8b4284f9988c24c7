// Every file operation of a complete run, failed in turn with each host error
// it can meet, on the test build of the program that takes a fault on request.
// The faults are described without any host's numbers; each host injects its
// own error value for them (support/host_errors_*.cpp), and every host must
// report the same DOS number at the same location.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/bulletin_text.h"
#include "support/drive.h"
#include "support/host_errors.h"
#include "support/report.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

struct FaultCase {
  HostFault fault;
  int code;  // the DOS error number it must be reported as
};

// The host errors each kind of operation can meet, and their numbers.
std::vector<FaultCase> FaultsOf(FaultOp op) {
  using F = HostFault;
  switch (op) {
    case FaultOp::OpenInput:
      return {{F::NotFound, 2}, {F::AccessDenied, 5}, {F::TooManyOpenFiles, 4}, {F::NoDevice, 152}, {F::IoError, 162}};
    case FaultOp::Read:
      return {{F::IoError, 161}, {F::IsADirectory, 5}, {F::NoDevice, 152}};
    case FaultOp::EndOfFile:
      return {{F::IoError, 161}, {F::Overflow, 162}};
    case FaultOp::CloseInput:
      return {{F::IoError, 160}};
    case FaultOp::Create:
      return {{F::NotFound, 3},         {F::NotADirectory, 3}, {F::AccessDenied, 5},         {F::IsADirectory, 5},
              {F::TooManyOpenFiles, 4}, {F::FileTableFull, 4}, {F::ReadOnlyFileSystem, 150}, {F::NoSpace, 101},
              {F::QuotaExceeded, 101}};
    case FaultOp::Write:
      return {{F::NoSpace, 101},
              {F::QuotaExceeded, 101},
              {F::FileTooLarge, 101},
              {F::IoError, 160},
              {F::ReadOnlyFileSystem, 150}};
    case FaultOp::CloseBulletin:
      return {{F::NoSpace, 101}, {F::QuotaExceeded, 101}, {F::IoError, 160}};
  }
  return {};
}

struct Operation {
  FaultOp kind;
  const char* location;
  int bulletin;     // 0 while loading, 1 colour, 2 plain
  int linesBefore;  // bulletin lines complete when a write or close fails
};

// The worked example's run: the control file, five door records, then each
// bulletin's create, nine line writes and close.
std::vector<Operation> RunOperations() {
  std::vector<Operation> ops = {
      {FaultOp::OpenInput, kAtControlOpen, 0, 0},
      {FaultOp::Read, kAtControlRead, 0, 0},
      {FaultOp::CloseInput, kAtControlClose, 0, 0},
      {FaultOp::OpenInput, kAtDoorsOpen, 0, 0},
  };
  for (int record = 0; record < 5; ++record) {
    ops.push_back({FaultOp::Read, kAtDoorsRead, 0, 0});
    ops.push_back({FaultOp::EndOfFile, kAtDoorsEndOfFile, 0, 0});
  }
  ops.push_back({FaultOp::CloseInput, kAtDoorsClose, 0, 0});
  const char* lineSites[9] = {kAtBlankLine, kAtAdvertLine1, kAtAdvertLine2, kAtHeadings, kAtLongRule,
                              kAtDoorRow,   kAtDoorRow,     kAtShortRule,   kAtTotals};
  for (int bulletin = 1; bulletin <= 2; ++bulletin) {
    ops.push_back({FaultOp::Create, kAtBulletinCreate, bulletin, 0});
    for (int line = 0; line < 9; ++line) ops.push_back({FaultOp::Write, lineSites[line], bulletin, line});
    ops.push_back({FaultOp::CloseBulletin, kAtBulletinClose, bulletin, 9});
  }
  return ops;
}

std::string FirstLines(const std::vector<std::string>& lines, int count) {
  return Join(std::vector<std::string>(lines.begin(), lines.begin() + count));
}

class FaultTest : public DriveTest {
 protected:
  void Prepare() {
    Clear();
    WorkedExample();
    BackDateInputs();
  }
};

TEST_F(FaultTest, TheRunHasExactlyTheseOperations) {
  Prepare();
  InputState inputs = Inputs();
  RunResult result = RunFaulty(RunOperations().size() + 1, 5);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(Inputs(), inputs);
  EXPECT_EQ(result.err, std::string(kColourCreated) + kPlainCreated);
  EXPECT_EQ(Plain(), Join(WorkedExamplePlain()));
}

TEST_F(FaultTest, EveryOperationWithEveryError) {
  const std::vector<Operation> ops = RunOperations();
  const std::vector<std::string> colour = WorkedExampleColour();
  const std::vector<std::string> plain = WorkedExamplePlain();
  int covered = 0;
  for (size_t n = 0; n < ops.size(); ++n) {
    const Operation& op = ops[n];
    for (const FaultCase& fault : FaultsOf(op.kind)) {
      long error = HostErrorFor(fault.fault, op.kind);
      SCOPED_TRACE("operation " + std::to_string(n + 1) + " " + HostErrorName(error));
      Prepare();
      InputState inputs = Inputs();
      RunResult result = RunFaulty(n + 1, error);

      // Console lines only for bulletins finished and closed before the failure.
      ExpectStop(result, fault.code, op.location, op.bulletin == 2 ? std::string(kColourCreated) : std::string());

      std::string colourPath = dir_ / "OUT/QVLCOL.ANS", plainPath = dir_ / "OUT/QVLPLAIN.ASC";
      if (op.bulletin == 0 || (op.bulletin == 1 && op.kind == FaultOp::Create)) {
        EXPECT_FALSE(FileExists(colourPath));
      } else if (op.bulletin == 1) {
        EXPECT_EQ(ReadFile(colourPath), FirstLines(colour, op.linesBefore));
      } else {
        EXPECT_EQ(ReadFile(colourPath), Join(colour));
      }
      if (op.bulletin < 2 || op.kind == FaultOp::Create) {
        EXPECT_FALSE(FileExists(plainPath));
      } else {
        EXPECT_EQ(ReadFile(plainPath), FirstLines(plain, op.linesBefore));
      }
      EXPECT_EQ(Inputs(), inputs);
      ++covered;
    }
  }
  // The figure the design gives, on every host.
  EXPECT_EQ(ops.size(), 37u);
  EXPECT_EQ(covered, 154);
}

}  // namespace
