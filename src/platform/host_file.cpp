// The file operations of the run for every host: the test builds' fault
// switch first, then the host's primitives, in the same order on every host.
#include "platform/host_file.h"

#include "platform/dos_path.h"
#include "platform/fault_injection.h"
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

}  // namespace

int OpenInputFile(const Text& dosName, HostFile& file) {
  if (int err = InjectedFault()) return DosErrorFor(err, FileOp::OpenInput);
  HostPath path;
  if (int code = MapDosPath(dosName, path)) return code;
  OpenedFile opened;
  if (int code = HostOpenInput(path, file, opened)) return code;
  g_inputs[g_inputsOpened++ % 2] = path;
  file.sync = false;
  return 0;
}

int ReadRecord(HostFile& file, unsigned char* buffer, int size) {
  if (int err = InjectedFault()) return DosErrorFor(err, FileOp::Read);
  for (int got = 0; got < size;) {
    int done = 0;
    if (int code = HostReadSome(file, buffer + got, size - got, done)) return code;
    if (done == 0) return kDosReadPastEnd;
    got += done;
  }
  return 0;
}

int TestEndOfFile(HostFile& file, bool& atEnd) {
  if (int err = InjectedFault()) return DosErrorFor(err, FileOp::EndOfFile);
  return HostAtEnd(file, atEnd);
}

int CreateTextFile(const Text& dosPath, HostFile& file) {
  if (int err = InjectedFault()) return DosErrorFor(err, FileOp::Create);
  HostPath path;
  if (int code = MapDosPath(dosPath, path)) return code;
  OpenedFile opened;
  if (int code = HostOpenBulletin(path, file, opened)) return code;
  // Nothing is truncated before it is known that this file may be rewritten.
  int code = opened.onDisk && IsInput(opened.identity) ? kDosAccessDenied : 0;
  if (code == 0 && opened.onDisk && !opened.empty) code = HostTruncate(file);
  if (code != 0) {
    HostCloseHandle(file);
    file = HostFile{};
    return code;
  }
  // "created." only for a bulletin that is on the disk.
  file.sync = opened.onDisk;
  return 0;
}

int WriteBytes(HostFile& file, const void* bytes, int count) {
  if (file.sink != nullptr) {
    file.sink(file.into, bytes, count);
    return 0;
  }
  if (int err = InjectedFault()) return DosErrorFor(err, FileOp::Write);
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

int CloseFile(HostFile& file) {
  HostFile closing = file;
  file = HostFile{};
  if (closing.sink != nullptr) return 0;
  if (int err = InjectedFault()) {
    // The handle is released whatever happens; the failed close is the error.
    HostCloseHandle(closing);
    return DosErrorFor(err, FileOp::Close);
  }
  int code = closing.sync ? HostFlush(closing) : 0;
  int closed = HostCloseHandle(closing);
  return code != 0 ? code : closed;
}

void WriteAllTo(StandardStream stream, const char* bytes, int length) {
  while (length > 0) {
    int done = HostWriteSomeTo(stream, bytes, length);
    if (done <= 0) return;
    bytes += done;
    length -= done;
  }
}
