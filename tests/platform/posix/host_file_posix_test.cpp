/*
 * Checks DosErrorFor, which turns an errno value and the file operation that failed into a DOS
 * error code, against a table of such pairs.
 */
#include "platform/host_primitives.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(DosErrorForTest, Table) {
  struct {
    int err;
    // The same errno can give different codes by operation: EROFS is 5 on opening for input but
    // 150 on a create or write, and EIO is 161 on a read, 160 on a write and 162 on opening.
    FileOp op;
    // 162 also stands for pairs with no closer code: ENOSPC is 101 on a write but 162 on a read.
    int code;
  } cases[] = {
      // clang-format off
      {ENOENT, FileOp::OpenInput, 2},    {ENOENT, FileOp::Create, 3},      {ENOTDIR, FileOp::OpenInput, 3},
      {ENOTDIR, FileOp::Create, 3},      {ENAMETOOLONG, FileOp::Create, 3}, {ELOOP, FileOp::OpenInput, 3},
      {EMFILE, FileOp::OpenInput, 4},    {ENFILE, FileOp::Create, 4},      {EACCES, FileOp::OpenInput, 5},
      {EPERM, FileOp::Create, 5},        {EISDIR, FileOp::OpenInput, 5},   {ETXTBSY, FileOp::Create, 5},
      {EROFS, FileOp::OpenInput, 5},     {EROFS, FileOp::Create, 150},     {EROFS, FileOp::Write, 150},
      {ENOSPC, FileOp::Write, 101},      {EDQUOT, FileOp::Close, 101},     {EFBIG, FileOp::Write, 101},
      {ENXIO, FileOp::OpenInput, 152},   {ENODEV, FileOp::Create, 152},    {ENOMEDIUM, FileOp::Read, 152},
      {EIO, FileOp::Read, 161},          {EIO, FileOp::EndOfFile, 161},    {EIO, FileOp::Write, 160},
      {EIO, FileOp::Close, 160},         {EIO, FileOp::OpenInput, 162},    {EBADF, FileOp::Read, 162},
      {EINVAL, FileOp::Write, 162},      {ENOSPC, FileOp::Create, 101},    {ESPIPE, FileOp::EndOfFile, 162},
      {EDQUOT, FileOp::Create, 101},     {EFBIG, FileOp::Create, 162},     {ENOSPC, FileOp::Read, 162},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("errno " + std::to_string(c.err) + " op " + std::to_string(static_cast<int>(c.op)));
    EXPECT_EQ(DosErrorFor(c.err, c.op), c.code);
  }
}

}  // namespace
