// The files of the run, opened through DOS names, with every failure given as
// the DOS error number of the run-time error report (0 for success).
#pragma once

#include "text/text.h"

#include <cstdint>

// An open file of the host: a descriptor or a handle, which only the host's
// own implementation looks into.
struct HostFile {
  intptr_t handle = -1;
  bool sync = false;  // a bulletin: flushed to the disk before it is closed
};

// The kinds of file operation, which decide what a host error is called.
enum class FileOp { OpenInput, Read, EndOfFile, Create, Write, Close };

// DOS error numbers of the run-time report.
constexpr int kDosFileNotFound = 2;
constexpr int kDosPathNotFound = 3;
constexpr int kDosTooManyOpenFiles = 4;
constexpr int kDosAccessDenied = 5;
constexpr int kDosReadPastEnd = 100;
constexpr int kDosDiskFull = 101;
constexpr int kDosWriteProtected = 150;
constexpr int kDosDriveNotReady = 152;
constexpr int kDosWriteFault = 160;
constexpr int kDosReadFault = 161;
constexpr int kDosGeneralFailure = 162;

// The DOS error number for the host error `err` (errno on POSIX, a Windows
// error code on Windows) met by an operation of kind `op`.
int DosErrorFor(int err, FileOp op);

// Opens an existing file for reading and writing (DOS open mode 2). A file
// without a write bit for anyone is read-only to DOS, so it is refused with 5
// even where the host would let this process write it; so is anything but a
// regular file (a directory, FIFO, socket or device), without being opened.
// The file is remembered as an input of the run, which no bulletin may be.
int OpenInputFile(const Text& dosName, HostFile& file);
// Reads exactly `size` bytes; fewer before the end of the file is error 100.
int ReadRecord(HostFile& file, unsigned char* buffer, int size);
// `atEnd` becomes whether the read position has reached the file's size.
int TestEndOfFile(HostFile& file, bool& atEnd);
// Creates the file, or truncates it to empty when it exists. Refused with 5,
// before anything is truncated: an existing file without any write bit; one
// of the run's input files (the same file by device and inode, whatever the
// name); anything but a regular file or the null device.
int CreateTextFile(const Text& dosPath, HostFile& file);
// Writes all `count` bytes, continuing where the host takes only a part.
int WriteBytes(HostFile& file, const void* bytes, int count);
// Closes the file; a bulletin is flushed to the disk first, and an error of
// the flush is the close's (a file that cannot be flushed, such as the null
// device, counts as written). The first error wins; the descriptor is
// released whatever happens.
int CloseFile(HostFile& file);
