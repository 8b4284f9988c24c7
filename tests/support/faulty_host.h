// Host operations for tests: the host's own, except that the N-th file
// operation of the process (counted from 1 over opens, reads, end-of-file
// tests, creates, writes and closes) fails with a chosen host error, as the
// host would report it for that kind of operation. A create is its open for
// writing: the truncate that follows is part of it, never counted nor failed.
// Writes to a file in memory are not counted; letting go of a file is never
// failed.
#pragma once

#include "platform/dos_error.h"
#include "platform/host_operations.h"

class FaultyHost : public HostOperationsWrapper {
 public:
  // `failAt` 0 fails nothing; `hostError` is an errno value or a Windows
  // error code.
  FaultyHost(HostOperations& target, long failAt, int hostError)
      : HostOperationsWrapper(target), failAt_(failAt), hostError_(hostError) {}

  int OpenInput(const Text& dosName, HostFile& file, HostPath& path) noexcept override;
  int ReadRecord(HostFile& file, unsigned char* buffer, int size) noexcept override;
  int TestEndOfFile(HostFile& file, bool& atEnd) noexcept override;
  int OpenForWriting(const Text& dosPath, HostFile& file, OpenedFile& opened, WriteRefusal refusal) noexcept override;
  int WriteBytes(HostFile& file, const void* bytes, int count) noexcept override;
  int Close(HostFile& file) noexcept override;

  // How many operations have been made (failed or not).
  long operations() const { return count_; }

 private:
  // The DOS error number to fail this operation with, or 0 to make it.
  int Fault(FileOp op);

  long failAt_;
  int hostError_;
  long count_ = 0;
};

// Puts a FaultyHost in place of the host's operations for the rest of the
// process when QVL_FAULT_AT (which operation, from 1) and QVL_FAULT_ERRNO
// (the host error) say so; the test builds of the programs call this first.
void UseFaultsFromEnvironment();

// A whole number from the environment variable `name`, 0 when it is not set.
long SettingFromEnvironment(const char* name);
