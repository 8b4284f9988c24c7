#include "platform/tool_file_operations.h"

#include "platform/tool_file_primitives.h"

namespace {

class ToolFilesDefault final : public ToolFileOperations {
 public:
  Status CreateTemporary(const std::string& path, intptr_t& handle, std::string& temp) override {
    return HostCreateTemporary(path, handle, temp);
  }
  Status WriteSome(intptr_t handle, const char* bytes, size_t size, size_t& wrote) override {
    return HostWriteSome(handle, bytes, size, wrote);
  }
  Status KeepReplaced(intptr_t handle, const std::string& path) override { return HostKeepReplaced(handle, path); }
  Status Flush(intptr_t handle) override { return HostFlushFile(handle); }
  Status Close(intptr_t handle) override { return HostCloseFile(handle); }
  Status ReplaceByTemporary(const std::string& temp, const std::string& path) override {
    return HostReplaceByTemporary(temp, path);
  }
  Status Rename(const std::string& from, const std::string& to) override { return HostRenameFile(from, to); }
  Status Remove(const std::string& path) override { return HostRemoveFile(path); }
  Status Link(const std::string& existing, const std::string& name) override { return HostLinkFile(existing, name); }
  Status SyncDirectory(const std::string& dir) override { return HostSyncDirectory(dir); }
  Status AppendDurably(const std::string& path, const std::string& start, const std::string& bytes,
                       uint64_t& offset) override {
    return HostAppendDurably(path, start, bytes, offset);
  }
  Status OverwriteDurably(const std::string& path, uint64_t offset, const std::string& bytes) override {
    return HostOverwriteDurably(path, offset, bytes);
  }
  Status OverwriteInPlace(const std::string& path, uint64_t offset, const std::string& bytes) override {
    return HostOverwriteInPlace(path, offset, bytes);
  }
  Status TruncateDurably(const std::string& path, uint64_t size) override { return HostTruncateDurably(path, size); }
  LockOutcome OpenLockFile(const std::string& path, bool create, intptr_t& handle) override {
    return HostOpenLockFile(path, create, handle);
  }
  LockResult TryLock(intptr_t handle, bool exclusive, Status& status) override {
    return HostTryLock(handle, exclusive, status);
  }
};

ToolFilesDefault g_host;

}  // namespace

ToolFileOperations& DefaultToolFileOperations() { return g_host; }

ToolFileOperations& CurrentToolFileOperations() {
  return g_toolFileOperations != nullptr ? *g_toolFileOperations : g_host;
}
