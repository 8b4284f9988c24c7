// What each host implements under the file operations of host_file.h: the
// same operations without the test builds' fault switch, which host_file.cpp
// puts in front of them once for every host.
#pragma once

#include "platform/host_file.h"

int HostOpenInput(const Text& dosName, HostFile& file);
int HostRead(HostFile& file, unsigned char* buffer, int size);
int HostAtEnd(HostFile& file, bool& atEnd);
int HostCreate(const Text& dosPath, HostFile& file);
int HostWrite(HostFile& file, const void* bytes, int count);
// Flushes a bulletin, then closes; the first error wins.
int HostClose(HostFile& file);
// Closes without flushing, when the close has already failed.
void HostRelease(HostFile& file);

// Writes all of `bytes` to standard output, as they are (never in a text
// mode); what cannot be written is lost.
void HostWriteStandardOutput(const char* bytes, int length);
// Writes a console line, given as UTF-8, to standard error: the host shows it
// as the PC text screen would.
void HostWriteConsole(const char* utf8, int length);
