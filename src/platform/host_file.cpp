// The file operations of the run for every host: the test builds' fault
// switch first, then the host's own operation.
#include "platform/host_file.h"

#include "platform/fault_injection.h"
#include "platform/host_primitives.h"

int OpenInputFile(const Text& dosName, HostFile& file) {
  if (int err = InjectedFault()) return DosErrorFor(err, FileOp::OpenInput);
  return HostOpenInput(dosName, file);
}

int ReadRecord(HostFile& file, unsigned char* buffer, int size) {
  if (int err = InjectedFault()) return DosErrorFor(err, FileOp::Read);
  return HostRead(file, buffer, size);
}

int TestEndOfFile(HostFile& file, bool& atEnd) {
  if (int err = InjectedFault()) return DosErrorFor(err, FileOp::EndOfFile);
  return HostAtEnd(file, atEnd);
}

int CreateTextFile(const Text& dosPath, HostFile& file) {
  if (int err = InjectedFault()) return DosErrorFor(err, FileOp::Create);
  return HostCreate(dosPath, file);
}

int WriteBytes(HostFile& file, const void* bytes, int count) {
  if (int err = InjectedFault()) return DosErrorFor(err, FileOp::Write);
  return HostWrite(file, bytes, count);
}

int CloseFile(HostFile& file) {
  if (int err = InjectedFault()) {
    // The handle is released whatever happens; the failed close is the error.
    HostRelease(file);
    return DosErrorFor(err, FileOp::Close);
  }
  return HostClose(file);
}
