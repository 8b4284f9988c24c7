// The file operations of the run for every host: the host's own over its
// primitives, in the same order on every host, unless a test has put other
// operations in their place (host_operations.h). The programs never do, and
// pay for the seam with one test of a pointer per operation.
#include "platform/host_file.h"

#include "platform/dos_path.h"
#include "platform/host_file_default.h"
#include "platform/host_operations.h"
#include "platform/host_primitives.h"

namespace {

// The host paths of the last two input files opened: a run has two, and a
// bulletin that is either of them would destroy the drive's data. They are
// looked at again when a bulletin is created, since the tools may have
// replaced one in the meantime.
HostPath g_inputs[2];
unsigned g_inputsOpened = 0;

bool IsInput(const FileIdentity& id) {
  unsigned known = g_inputsOpened < 2 ? g_inputsOpened : 2;
  for (unsigned i = 0; i < known; ++i) {
    FileIdentity input;
    if (HostIdentityOf(g_inputs[i], input) && input == id) return true;
  }
  return false;
}

void Forget(HostFile& file) {
  file.handle = -1;
  file.sync = false;
}

}  // namespace

HostOperations* g_hostOperations = nullptr;

void UseHostOperations(HostOperations& operations) { g_hostOperations = &operations; }

int DefaultOpenInput(const Text& dosName, HostFile& file) noexcept {
  HostPath path;
  if (int code = MapDosPath(dosName, path)) return code;
  OpenedFile opened;
  if (int code = HostOpenInput(path, file, opened)) return code;
  g_inputs[g_inputsOpened++ % 2] = path;
  file.sync = false;
  return 0;
}

int DefaultReadRecord(HostFile& file, unsigned char* buffer, int size) noexcept {
  for (int got = 0; got < size;) {
    int done = 0;
    if (int code = HostReadSome(file, buffer + got, size - got, done)) return code;
    if (done == 0) return kDosReadPastEnd;
    got += done;
  }
  return 0;
}

int DefaultTestEndOfFile(HostFile& file, bool& atEnd) noexcept { return HostAtEnd(file, atEnd); }

int DefaultCreateText(const Text& dosPath, HostFile& file) noexcept {
  HostPath path;
  if (int code = MapDosPath(dosPath, path)) return code;
  OpenedFile opened;
  if (int code = HostOpenBulletin(path, file, opened)) return code;
  // Nothing is truncated before it is known that this file may be rewritten.
  int code = opened.onDisk && IsInput(opened.identity) ? kDosAccessDenied : 0;
  if (code == 0 && opened.onDisk && !opened.empty) code = HostTruncate(file);
  if (code != 0) {
    DefaultRelease(file);
    return code;
  }
  // "created." only for a bulletin that is on the disk.
  file.sync = opened.onDisk;
  return 0;
}

int DefaultWriteBytes(HostFile& file, const void* bytes, int count) noexcept {
  const char* p = static_cast<const char*>(bytes);
  while (count > 0) {
    int done = 0;
    if (int code = HostWriteSome(file, p, count, done)) return code;
    if (done == 0) return kDosDiskFull;
    p += done;
    count -= done;
  }
  return 0;
}

int DefaultClose(HostFile& file) noexcept {
  int code = file.sync ? HostFlush(file) : 0;
  int closed = HostCloseHandle(file);
  Forget(file);
  return code != 0 ? code : closed;
}

void DefaultRelease(HostFile& file) noexcept {
  HostCloseHandle(file);
  Forget(file);
}

HostFile& HostFile::operator=(HostFile&& other) noexcept {
  if (this != &other) {
    if (handle != -1) ReleaseOpen();
    TakeFrom(other);
  }
  return *this;
}

void HostFile::ReleaseOpen() noexcept {
  if (g_hostOperations != nullptr) {
    g_hostOperations->Release(*this);
  } else {
    DefaultRelease(*this);
  }
}

int OpenInputFile(const Text& dosName, HostFile& file) noexcept {
  file = HostFile();
  return g_hostOperations != nullptr ? g_hostOperations->OpenInput(dosName, file) : DefaultOpenInput(dosName, file);
}

int ReadRecord(HostFile& file, unsigned char* buffer, int size) noexcept {
  return g_hostOperations != nullptr ? g_hostOperations->ReadRecord(file, buffer, size)
                                     : DefaultReadRecord(file, buffer, size);
}

int TestEndOfFile(HostFile& file, bool& atEnd) noexcept {
  return g_hostOperations != nullptr ? g_hostOperations->TestEndOfFile(file, atEnd)
                                     : DefaultTestEndOfFile(file, atEnd);
}

int CreateTextFile(const Text& dosPath, HostFile& file) noexcept {
  file = HostFile();
  return g_hostOperations != nullptr ? g_hostOperations->CreateText(dosPath, file) : DefaultCreateText(dosPath, file);
}

int WriteBytes(HostFile& file, const void* bytes, int count) {
  if (file.sink != nullptr) {
    file.sink(file.into, bytes, count);
    return 0;
  }
  return g_hostOperations != nullptr ? g_hostOperations->WriteBytes(file, bytes, count)
                                     : DefaultWriteBytes(file, bytes, count);
}

int CloseFile(HostFile& file) noexcept {
  if (file.sink != nullptr) {
    file.sink = nullptr;
    file.into = nullptr;
    return 0;
  }
  return g_hostOperations != nullptr ? g_hostOperations->Close(file) : DefaultClose(file);
}

void WriteAllTo(StandardStream stream, const char* bytes, int length) {
  while (length > 0) {
    int done = HostWriteSomeTo(stream, bytes, length);
    if (done <= 0) return;
    bytes += done;
    length -= done;
  }
}
