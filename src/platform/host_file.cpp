// The file operations of the run for every host: the host's operations over
// its primitives, in the same order on every host, and the seam that lets a
// test put other operations in their place.
#include "platform/host_file.h"

#include "platform/dos_path.h"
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

class HostDefault final : public HostOperations {
 public:
  int OpenInput(const Text& dosName, HostFile& file) noexcept override {
    HostPath path;
    if (int code = MapDosPath(dosName, path)) return code;
    OpenedFile opened;
    if (int code = HostOpenInput(path, file, opened)) return code;
    g_inputs[g_inputsOpened++ % 2] = path;
    file.sync = false;
    return 0;
  }

  int ReadRecord(HostFile& file, unsigned char* buffer, int size) noexcept override {
    for (int got = 0; got < size;) {
      int done = 0;
      if (int code = HostReadSome(file, buffer + got, size - got, done)) return code;
      if (done == 0) return kDosReadPastEnd;
      got += done;
    }
    return 0;
  }

  int TestEndOfFile(HostFile& file, bool& atEnd) noexcept override { return HostAtEnd(file, atEnd); }

  int CreateText(const Text& dosPath, HostFile& file) noexcept override {
    HostPath path;
    if (int code = MapDosPath(dosPath, path)) return code;
    OpenedFile opened;
    if (int code = HostOpenBulletin(path, file, opened)) return code;
    // Nothing is truncated before it is known that this file may be rewritten.
    int code = opened.onDisk && IsInput(opened.identity) ? kDosAccessDenied : 0;
    if (code == 0 && opened.onDisk && !opened.empty) code = HostTruncate(file);
    if (code != 0) {
      Release(file);
      return code;
    }
    // "created." only for a bulletin that is on the disk.
    file.sync = opened.onDisk;
    return 0;
  }

  int WriteBytes(HostFile& file, const void* bytes, int count) noexcept override {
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

  int Close(HostFile& file) noexcept override {
    int code = file.sync ? HostFlush(file) : 0;
    int closed = HostCloseHandle(file);
    Forget(file);
    return code != 0 ? code : closed;
  }

  void Release(HostFile& file) noexcept override {
    HostCloseHandle(file);
    Forget(file);
  }

 private:
  static void Forget(HostFile& file) {
    file.handle = -1;
    file.sync = false;
  }
};

// Constant-initialised, as the run's state: no start-up code builds them.
constinit HostDefault g_host;
constinit HostOperations* g_current = &g_host;

// While no test has put other operations in place, the host's own write is
// called directly: the run's hundred-odd line writes cost no indirect call.
bool UsingTheHosts() { return g_current == &g_host; }

}  // namespace

HostOperations& DefaultHostOperations() { return g_host; }
HostOperations& CurrentHostOperations() { return *g_current; }
void UseHostOperations(HostOperations& operations) { g_current = &operations; }

HostFile& HostFile::operator=(HostFile&& other) noexcept {
  if (this != &other) {
    if (handle != -1) ReleaseOpen();
    TakeFrom(other);
  }
  return *this;
}

void HostFile::ReleaseOpen() noexcept { g_current->Release(*this); }

int OpenInputFile(const Text& dosName, HostFile& file) noexcept {
  file = HostFile();
  return g_current->OpenInput(dosName, file);
}

int ReadRecord(HostFile& file, unsigned char* buffer, int size) noexcept {
  return g_current->ReadRecord(file, buffer, size);
}

int TestEndOfFile(HostFile& file, bool& atEnd) noexcept {
  return g_current->TestEndOfFile(file, atEnd);
}

int CreateTextFile(const Text& dosPath, HostFile& file) noexcept {
  file = HostFile();
  return g_current->CreateText(dosPath, file);
}

int WriteBytes(HostFile& file, const void* bytes, int count) {
  if (file.sink != nullptr) {
    file.sink(file.into, bytes, count);
    return 0;
  }
  return UsingTheHosts() ? g_host.HostDefault::WriteBytes(file, bytes, count)
                         : g_current->WriteBytes(file, bytes, count);
}

int CloseFile(HostFile& file) noexcept {
  if (file.sink != nullptr) {
    file.sink = nullptr;
    file.into = nullptr;
    return 0;
  }
  return g_current->Close(file);
}

void WriteAllTo(StandardStream stream, const char* bytes, int length) {
  while (length > 0) {
    int done = HostWriteSomeTo(stream, bytes, length);
    if (done <= 0) return;
    bytes += done;
    length -= done;
  }
}
