// The run's file operations as one seam: every open, read, end-of-file test,
// open for writing, truncate, write and close of the run's files goes through
// the operations in use, which are the host's own unless a test has put
// others in their place (a wrapper over the host's that fails an operation on
// request, say). Each returns the DOS error number of the run-time error
// report, 0 for success; none throws.
#pragma once

#include "platform/host_file.h"
#include "text/text.h"

class HostOperations {
 public:
  // As OpenInputFile, ReadRecord, TestEndOfFile, OpenForWriting,
  // TruncateFile, WriteBytes and CloseFile (host_file.h) describe them.
  virtual int OpenInput(const Text& dosName, HostFile& file, HostPath& path) noexcept = 0;
  virtual int ReadRecord(HostFile& file, unsigned char* buffer, int size) noexcept = 0;
  virtual int TestEndOfFile(HostFile& file, bool& atEnd) noexcept = 0;
  virtual int OpenForWriting(const Text& dosPath, HostFile& file, OpenedFile& opened,
                             WriteRefusal refusal) noexcept = 0;
  virtual int Truncate(HostFile& file) noexcept = 0;
  virtual int WriteBytes(HostFile& file, const void* bytes, int count) noexcept = 0;
  virtual int Close(HostFile& file) noexcept = 0;
  // Lets go of an open file without a word: its owner is gone (a stopped
  // load, a bulletin left half written). Nothing is flushed.
  virtual void Release(HostFile& file) noexcept = 0;

 protected:
  // Never deleted through the seam: the host's are static, a test's its own.
  ~HostOperations() = default;
};

// Operations that hand every call to `target`: a test overrides those it
// wants to change.
class HostOperationsWrapper : public HostOperations {
 public:
  explicit HostOperationsWrapper(HostOperations& target) : target_(target) {}

  int OpenInput(const Text& dosName, HostFile& file, HostPath& path) noexcept override {
    return target_.OpenInput(dosName, file, path);
  }
  int ReadRecord(HostFile& file, unsigned char* buffer, int size) noexcept override {
    return target_.ReadRecord(file, buffer, size);
  }
  int TestEndOfFile(HostFile& file, bool& atEnd) noexcept override { return target_.TestEndOfFile(file, atEnd); }
  int OpenForWriting(const Text& dosPath, HostFile& file, OpenedFile& opened, WriteRefusal refusal) noexcept override {
    return target_.OpenForWriting(dosPath, file, opened, refusal);
  }
  int Truncate(HostFile& file) noexcept override { return target_.Truncate(file); }
  int WriteBytes(HostFile& file, const void* bytes, int count) noexcept override {
    return target_.WriteBytes(file, bytes, count);
  }
  int Close(HostFile& file) noexcept override { return target_.Close(file); }
  void Release(HostFile& file) noexcept override { target_.Release(file); }

 protected:
  ~HostOperationsWrapper() = default;

 private:
  HostOperations& target_;
};

// This host's operations, over its primitives (host_primitives.h).
HostOperations& DefaultHostOperations();
// The operations the run's files go through: the host's, unless a test has
// chosen others with UseHostOperations (the programs never do). A test that
// is done puts DefaultHostOperations() back.
HostOperations& CurrentHostOperations();
void UseHostOperations(HostOperations& operations);
