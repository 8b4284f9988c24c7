// What each host implements under the operations of host_file.h and
// console.h: only what differs between hosts. The loops and the order of
// flush and close are host_file.cpp's (the host's operations of
// host_operations.h), once for every host. Which file may become a bulletin
// is the run's rule (drive/bulletin_file.h), over the facts these report.
#pragma once

#include <cstdint>

#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/host_file.h"

// The DOS error number for the host error `err` (errno, or a Windows error
// code) met by an operation of kind `op`.
int DosErrorFor(int err, FileOp op);

// Opens an existing file for reading and writing, refusing (5) what is no file
// on a disk or has the read-only mark.
int HostOpenInput(const HostPath& path, HostFile& file, OpenedFile& opened);
// OpenForWriting (host_file.h) on a mapped path.
int HostOpenForWriting(const HostPath& path, HostFile& file, OpenedFile& opened, WriteRefusal refusal);
// The identity of the file a path names now; false when there is none.
bool HostIdentityOf(const HostPath& path, FileIdentity& identity);
// Takes the lock of the lock file `name` in the current directory for the
// rest of the process, waiting up to `waitMilliseconds`: 0 (also when there is
// no such file; `locked` says which), or a DOS error.
int HostLockDrive(const char* name, int waitMilliseconds, bool& locked);
// Whether the current directory holds a file or directory named `name`.
bool HostNameExists(const char* name);
// Empties a file open for writing.
int HostTruncate(HostFile& file);
// One read or write of up to `size` bytes; `done` becomes how many.
int HostReadSome(HostFile& file, unsigned char* buffer, int size, int& done);
int HostWriteSome(HostFile& file, const void* bytes, int size, int& done);
int HostAtEnd(HostFile& file, bool& atEnd);
// Flushes the file to the disk; a file that cannot be flushed counts as written.
int HostFlush(HostFile& file);
// Releases the handle; an error of the release itself is returned.
int HostCloseHandle(HostFile& file);

enum class StandardStream { Output, Error };
// One write to a standard stream, as bytes (never in a text mode); how many
// were taken, 0 when none could be.
int HostWriteSomeTo(StandardStream stream, const char* bytes, int length);
// Writes a console line, given as UTF-8, to standard error: the host shows it
// as the PC text screen would.
void HostWriteConsole(const char* utf8, int length);
// The end of a line in this host's text files and streams.
extern const char kHostLineEnd[];

// Writes all of `bytes` to the stream; what cannot be written is lost.
void WriteAllTo(StandardStream stream, const char* bytes, int length);
