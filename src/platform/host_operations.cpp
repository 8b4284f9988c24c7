// The host's own operations as an object of the seam, for a test's wrapper
// to hand its calls to. The programs never ask for it, so they link neither
// it nor its table of virtual functions.
#include "platform/host_operations.h"

#include "platform/host_file_default.h"

namespace {

class HostDefault final : public HostOperations {
 public:
  int OpenInput(const Text& dosName, HostFile& file, HostPath& path) noexcept override {
    return DefaultOpenInput(dosName, file, path);
  }
  int ReadRecord(HostFile& file, unsigned char* buffer, int size) noexcept override {
    return DefaultReadRecord(file, buffer, size);
  }
  int TestEndOfFile(HostFile& file, bool& atEnd) noexcept override { return DefaultTestEndOfFile(file, atEnd); }
  int OpenForWriting(const Text& dosPath, HostFile& file, OpenedFile& opened, WriteRefusal refusal) noexcept override {
    return DefaultOpenForWriting(dosPath, file, opened, refusal);
  }
  int Truncate(HostFile& file) noexcept override { return DefaultTruncate(file); }
  int WriteBytes(HostFile& file, const void* bytes, int count) noexcept override {
    return DefaultWriteBytes(file, bytes, count);
  }
  int Close(HostFile& file) noexcept override { return DefaultClose(file); }
  void Release(HostFile& file) noexcept override { DefaultRelease(file); }
};

HostDefault g_host;

}  // namespace

HostOperations& DefaultHostOperations() { return g_host; }

HostOperations& CurrentHostOperations() { return g_hostOperations != nullptr ? *g_hostOperations : g_host; }
