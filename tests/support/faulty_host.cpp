/*
 * Each override asks Fault first and either returns its DOS error without making the operation or
 * passes the call on unchanged. The overrides share one counter, so which call fails depends on
 * the order in which the program makes them.
 */
#include "support/faulty_host.h"

#include "platform/host_primitives.h"

// The count rises before it is compared, so the first operation is 1 and a failAt_ of 0 matches
// none. With failAt_ 3 the third call fails and the fourth goes through.
int FaultyHost::Fault(FileOp op) { return ++count_ == failAt_ ? DosErrorFor(hostError_, op) : 0; }

int FaultyHost::OpenInput(const Text& dosName, HostFile& file, HostPath& path) noexcept {
  if (int code = Fault(FileOp::OpenInput)) return code;
  return HostOperationsWrapper::OpenInput(dosName, file, path);
}

int FaultyHost::ReadRecord(HostFile& file, unsigned char* buffer, int size) noexcept {
  if (int code = Fault(FileOp::Read)) return code;
  return HostOperationsWrapper::ReadRecord(file, buffer, size);
}

int FaultyHost::TestEndOfFile(HostFile& file, bool& atEnd) noexcept {
  if (int code = Fault(FileOp::EndOfFile)) return code;
  return HostOperationsWrapper::TestEndOfFile(file, atEnd);
}

int FaultyHost::OpenForWriting(const Text& dosPath, HostFile& file, OpenedFile& opened, WriteRefusal refusal) noexcept {
  if (int code = Fault(FileOp::Create)) return code;
  return HostOperationsWrapper::OpenForWriting(dosPath, file, opened, refusal);
}

int FaultyHost::WriteBytes(HostFile& file, const void* bytes, int count) noexcept {
  if (int code = Fault(FileOp::Write)) return code;
  return HostOperationsWrapper::WriteBytes(file, bytes, count);
}

int FaultyHost::Close(HostFile& file) noexcept {
  if (int code = Fault(FileOp::Close)) {
    // The handle goes whatever happens; the failed close is the error.
    Release(file);
    return code;
  }
  return HostOperationsWrapper::Close(file);
}
