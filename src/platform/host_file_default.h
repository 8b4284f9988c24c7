// The host's own file operations, over its primitives: what host_file.h's
// functions do while no test has put other operations in place, and what
// DefaultHostOperations (host_operations.h) hands a test's wrapper. Only
// those two look here.
#pragma once

#include "platform/host_file.h"
#include "text/text.h"

class HostOperations;

int DefaultOpenInput(const Text& dosName, HostFile& file, HostPath& path) noexcept;
int DefaultReadRecord(HostFile& file, unsigned char* buffer, int size) noexcept;
int DefaultTestEndOfFile(HostFile& file, bool& atEnd) noexcept;
int DefaultOpenForWriting(const Text& dosPath, HostFile& file, OpenedFile& opened, WriteRefusal refusal) noexcept;
int DefaultTruncate(HostFile& file) noexcept;
int DefaultWriteBytes(HostFile& file, const void* bytes, int count) noexcept;
int DefaultClose(HostFile& file) noexcept;
void DefaultRelease(HostFile& file) noexcept;

// The operations a test has put in place, or null for the host's own.
extern HostOperations* g_hostOperations;
