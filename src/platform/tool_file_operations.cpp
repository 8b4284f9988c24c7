#include "platform/tool_file_operations.h"

#include "platform/tool_file_primitives.h"

namespace {

class ToolFilesDefault final : public ToolFileOperations {
 public:
  PathFacts Facts(const DirectoryHandle& dir, const std::string& name) override { return HostFactsOf(dir, name); }
  Status List(const DirectoryHandle& dir, std::vector<std::string>& names) override {
    return HostListNames(dir, names);
  }
  Status ReadRange(const DirectoryHandle& dir, const std::string& name, uint64_t offset, size_t limit, Names names,
                   std::string& bytes, uint64_t& size) override {
    return HostReadFileRange(dir, name, offset, limit, names, bytes, size);
  }
  Status CreateTemporary(const DirectoryHandle& dir, const std::string& name, intptr_t& handle,
                         std::string& temp) override {
    return HostCreateTemporary(dir, name, handle, temp);
  }
  Status WriteSome(intptr_t handle, const char* bytes, size_t size, size_t& wrote) override {
    return HostWriteSome(handle, bytes, size, wrote);
  }
  Status KeepReplaced(intptr_t handle, const DirectoryHandle& dir, const std::string& name) override {
    return HostKeepReplaced(handle, dir, name);
  }
  Status Flush(intptr_t handle) override { return HostFlushFile(handle); }
  Status Close(intptr_t handle) override { return HostCloseFile(handle); }
  void DiscardTemporary(const DirectoryHandle& dir, const std::string& temp) override {
    HostDiscardTemporary(dir, temp);
  }
  Status ReplaceByTemporary(const DirectoryHandle& dir, const std::string& temp, const std::string& name) override {
    return HostReplaceByTemporary(dir, temp, name);
  }
  Status Rename(const DirectoryHandle& dir, const std::string& from, const std::string& to) override {
    return HostRenameFile(dir, from, to);
  }
  Status Remove(const DirectoryHandle& dir, const std::string& name) override { return HostRemoveFile(dir, name); }
  Status Link(const DirectoryHandle& dir, const std::string& existing, const std::string& name) override {
    return HostLinkFile(dir, existing, name);
  }
  Status SyncDirectory(const DirectoryHandle& dir) override { return HostSyncDirectory(dir); }
  Status AppendDurably(const DirectoryHandle& dir, const std::string& name, const std::string& start,
                       const std::string& bytes, uint64_t& offset) override {
    return HostAppendDurably(dir, name, start, bytes, offset);
  }
  Status OverwriteDurably(const DirectoryHandle& dir, const std::string& name, uint64_t offset,
                          const std::string& bytes) override {
    return HostOverwriteDurably(dir, name, offset, bytes);
  }
  Status TruncateDurably(const DirectoryHandle& dir, const std::string& name, uint64_t size) override {
    return HostTruncateDurably(dir, name, size);
  }
  LockOutcome OpenLockFile(const DirectoryHandle& dir, const std::string& name, bool create,
                           intptr_t& handle) override {
    return HostOpenLockFile(dir, name, create, handle);
  }
  LockResult TryLock(intptr_t handle, bool exclusive, Status& status) override {
    return HostTryLock(handle, exclusive, status);
  }
};

ToolFilesDefault g_host;
// Constant-initialized, so that it is the host's before any other static runs.
ToolFileOperations* g_current = &g_host;

}  // namespace

ToolFileOperations& DefaultToolFileOperations() { return g_host; }
ToolFileOperations& CurrentToolFileOperations() { return *g_current; }
void UseToolFileOperations(ToolFileOperations& operations) { g_current = &operations; }
