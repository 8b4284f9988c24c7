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

// Marks the file closed, so that neither the destructor nor a move assignment closes the handle a
// second time. The sink fields are left as they are.
void Forget(HostFile& file) {
  file.handle = -1;
  file.sync = false;
}

}  // namespace

// Null selects the Default functions. Only the address is kept, so an object put here must outlive
// every file operation made through it, including the release in a HostFile's destructor.
HostOperations* g_hostOperations = nullptr;

void UseHostOperations(HostOperations& operations) { g_hostOperations = &operations; }

int DefaultOpenInput(const Text& dosName, HostFile& file, HostPath& path) noexcept {
  if (int code = MapDosPath(dosName, path)) return code;
  OpenedFile opened;
  if (int code = HostOpenInput(path, file, opened)) return code;
  file.sync = false;
  return 0;
}

int DefaultReadRecord(HostFile& file, unsigned char* buffer, int size) noexcept {
  // The host may give less than was asked: for 128 bytes it may give 100, and the next turn asks
  // for 28 at buffer + 100. On an error, the bytes already read stay in the buffer.
  for (int got = 0; got < size;) {
    int done = 0;
    if (int code = HostReadSome(file, buffer + got, size - got, done)) return code;
    if (done == 0) return kDosReadPastEnd;
    got += done;
  }
  return 0;
}

int DefaultTestEndOfFile(HostFile& file, bool& atEnd) noexcept { return HostAtEnd(file, atEnd); }

int DefaultOpenForWriting(const Text& dosPath, HostFile& file, OpenedFile& opened, WriteRefusal refusal) noexcept {
  HostPath path;
  if (int code = MapDosPath(dosPath, path)) return code;
  return HostOpenForWriting(path, file, opened, refusal);
}

int DefaultTruncate(HostFile& file) noexcept { return HostTruncate(file); }

int DefaultWriteBytes(HostFile& file, const void* bytes, int count) noexcept {
  const char* p = static_cast<const char*>(bytes);
  while (count > 0) {
    int done = 0;
    if (int code = HostWriteSome(file, p, count, done)) return code;
    // Without this stop, a host that takes nothing and reports no error would keep the loop
    // running forever.
    if (done == 0) return kDosDiskFull;
    p += done;
    count -= done;
  }
  return 0;
}

int DefaultClose(HostFile& file) noexcept {
  // The flush needs the handle still open, so it comes first. Its error is held back until the
  // handle is closed: a flush code of 5 is returned even when the close gives 0.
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
  // A file moved onto itself would otherwise release its own handle and lose it.
  if (this != &other) {
    if (handle != -1) ReleaseOpen();
    TakeFrom(other);
  }
  return *this;
}

// Goes through the operations in use, so a test's wrapper also sees the files let go of by a
// destructor or a move assignment.
void HostFile::ReleaseOpen() noexcept {
  if (g_hostOperations != nullptr) {
    g_hostOperations->Release(*this);
  } else {
    DefaultRelease(*this);
  }
}

int OpenInputFile(const Text& dosName, HostFile& file, HostPath& path) noexcept {
  // Besides letting go of an open handle, this clears any sink, which would otherwise catch later
  // writes meant for the host file.
  file = HostFile();
  return g_hostOperations != nullptr ? g_hostOperations->OpenInput(dosName, file, path)
                                     : DefaultOpenInput(dosName, file, path);
}

int ReadRecord(HostFile& file, unsigned char* buffer, int size) noexcept {
  return g_hostOperations != nullptr ? g_hostOperations->ReadRecord(file, buffer, size)
                                     : DefaultReadRecord(file, buffer, size);
}

int TestEndOfFile(HostFile& file, bool& atEnd) noexcept {
  return g_hostOperations != nullptr ? g_hostOperations->TestEndOfFile(file, atEnd) : DefaultTestEndOfFile(file, atEnd);
}

int OpenForWriting(const Text& dosPath, HostFile& file, OpenedFile& opened, WriteRefusal refusal) noexcept {
  file = HostFile();
  return g_hostOperations != nullptr ? g_hostOperations->OpenForWriting(dosPath, file, opened, refusal)
                                     : DefaultOpenForWriting(dosPath, file, opened, refusal);
}

int TruncateFile(HostFile& file) noexcept {
  return g_hostOperations != nullptr ? g_hostOperations->Truncate(file) : DefaultTruncate(file);
}

int WriteBytes(HostFile& file, const void* bytes, int count) {
  // A file in memory is served before the operations are looked at, so a test's wrapper never sees
  // its writes. The function is not noexcept, so an exception from the sink reaches the caller.
  if (file.sink != nullptr) {
    file.sink(file.into, bytes, count);
    return 0;
  }
  return g_hostOperations != nullptr ? g_hostOperations->WriteBytes(file, bytes, count)
                                     : DefaultWriteBytes(file, bytes, count);
}

int CloseFile(HostFile& file) noexcept {
  if (file.sink != nullptr) {
    // With the sink gone, another write or close would go to the host operations with whatever
    // handle the file has.
    file.sink = nullptr;
    file.into = nullptr;
    return 0;
  }
  return g_hostOperations != nullptr ? g_hostOperations->Close(file) : DefaultClose(file);
}

void WriteAllTo(StandardStream stream, const char* bytes, int length) {
  while (length > 0) {
    int done = HostWriteSomeTo(stream, bytes, length);
    // Gives up silently on an error or when nothing is taken: the rest is dropped and the caller
    // is not told.
    if (done <= 0) return;
    bytes += done;
    length -= done;
  }
}
