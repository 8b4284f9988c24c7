#include "platform/tool_file_operations.h"

#include "platform/tool_file_primitives.h"

namespace {

HostToolFiles g_host;
// Constant-initialized, so that it is the host's before any other static runs.
ToolFileOperations* g_current = &g_host;

}  // namespace

ToolFileOperations& DefaultToolFileOperations() { return g_host; }
ToolFileOperations& CurrentToolFileOperations() { return *g_current; }
void UseToolFileOperations(ToolFileOperations& operations) { g_current = &operations; }
