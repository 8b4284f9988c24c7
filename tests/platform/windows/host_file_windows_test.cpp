// Windows' error codes and the DOS numbers they are reported as.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/host_primitives.h"

namespace {

// Feeds Windows error codes to DosErrorFor, each paired with the file operation that met it, and
// compares the DOS number that comes back. The operation is part of the key: ERROR_FILE_NOT_FOUND
// gives 2 for OpenInput but 3 for Create, while ERROR_PATH_NOT_FOUND gives 3 for both. A mapping
// changed for one operation therefore needs its neighbours checked too.
TEST(DosErrorForWindowsTest, Table) {
  struct {
    DWORD err;
    FileOp op;
    int code;
  } cases[] = {
      // clang-format off
      {ERROR_FILE_NOT_FOUND, FileOp::OpenInput, 2},  {ERROR_FILE_NOT_FOUND, FileOp::Create, 3},
      {ERROR_PATH_NOT_FOUND, FileOp::OpenInput, 3},  {ERROR_PATH_NOT_FOUND, FileOp::Create, 3},
      {ERROR_INVALID_NAME, FileOp::Create, 3},       {ERROR_BAD_PATHNAME, FileOp::OpenInput, 3},
      {ERROR_DIRECTORY, FileOp::Create, 3},          {ERROR_FILENAME_EXCED_RANGE, FileOp::Create, 3},
      {ERROR_TOO_MANY_OPEN_FILES, FileOp::Create, 4}, {ERROR_ACCESS_DENIED, FileOp::OpenInput, 5},
      {ERROR_ACCESS_DENIED, FileOp::Create, 5},      {ERROR_SHARING_VIOLATION, FileOp::OpenInput, 5},
      {ERROR_LOCK_VIOLATION, FileOp::Write, 5},      {ERROR_HANDLE_EOF, FileOp::Read, 100},
      {ERROR_DISK_FULL, FileOp::Write, 101},         {ERROR_HANDLE_DISK_FULL, FileOp::Close, 101},
      {ERROR_WRITE_PROTECT, FileOp::Create, 150},    {ERROR_NOT_READY, FileOp::OpenInput, 152},
      {ERROR_WRITE_FAULT, FileOp::Write, 160},       {ERROR_READ_FAULT, FileOp::Read, 161},
      {ERROR_CRC, FileOp::Read, 161},                {ERROR_INVALID_PARAMETER, FileOp::Write, 162},
      {ERROR_GEN_FAILURE, FileOp::Close, 162},
      // clang-format on
  };
  for (const auto& c : cases) {
    // The rows share one EXPECT_EQ, so the trace names the failing one; FileOp needs the cast
    // because std::to_string takes numbers.
    SCOPED_TRACE("error " + std::to_string(c.err) + " op " + std::to_string(static_cast<int>(c.op)));
    EXPECT_EQ(DosErrorFor(static_cast<int>(c.err), c.op), c.code);
  }
}

}  // namespace
