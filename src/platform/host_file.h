// The files of the run, opened through DOS names, with every failure given as
// the DOS error number of the run-time error report (0 for success). Each
// operation goes through the host's operations in use (host_operations.h).
#pragma once

#include <cstdint>

#include "platform/dos_error.h"
#include "text/text.h"

// An open file of the host, which only the host's own implementation looks
// into. It belongs to one owner at a time (it moves, it is never copied), and
// an open file whose owner goes is let go of then: a stopped load or a
// bulletin left half written holds no handle past its function. CloseFile is
// the close whose errors count.
struct HostFile {
  intptr_t handle = -1;
  bool sync = false;  // a bulletin: flushed to the disk before it is closed
  // A file in memory (platform/memory_file.h): what is written goes to `sink`.
  void (*sink)(void* into, const void* bytes, int count) = nullptr;
  void* into = nullptr;

  HostFile() = default;
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;
  HostFile(HostFile&& other) noexcept { TakeFrom(other); }
  HostFile& operator=(HostFile&& other) noexcept;
  ~HostFile() {
    if (handle != -1) ReleaseOpen();
  }

 private:
  void TakeFrom(HostFile& other) {
    handle = other.handle;
    sync = other.sync;
    sink = other.sink;
    into = other.into;
    other.handle = -1;
    other.sync = false;
    other.sink = nullptr;
    other.into = nullptr;
  }
  void ReleaseOpen() noexcept;
};

// Opens an existing file for reading and writing (DOS open mode 2). A file
// with DOS's read-only mark is refused with 5, even where the host would let
// this process write it; so is anything but a file on a disk (a directory,
// FIFO, socket or device), without being opened. The file is remembered as an
// input of the run, which no bulletin may be. (A `file` still open is let go
// of first, here and in CreateTextFile.)
int OpenInputFile(const Text& dosName, HostFile& file) noexcept;
// Reads exactly `size` bytes; fewer before the end of the file is error 100.
int ReadRecord(HostFile& file, unsigned char* buffer, int size) noexcept;
// `atEnd` becomes whether the read position has reached the file's size.
int TestEndOfFile(HostFile& file, bool& atEnd) noexcept;
// Creates the file, or truncates it to empty when it exists. Refused with 5,
// before anything is truncated: an existing file with the read-only mark; one
// of the run's input files (the same file, whatever the name); anything but a
// file on a disk or the null device. An input is the file its name leads to
// at the time of the create, so a drive file replaced during the run is no
// reason to refuse.
int CreateTextFile(const Text& dosPath, HostFile& file) noexcept;
// Writes all `count` bytes, continuing where the host takes only a part; a
// write that takes nothing is a full disk (101).
int WriteBytes(HostFile& file, const void* bytes, int count);
// Closes the file; a bulletin is flushed to the disk first, and an error of
// the flush is the close's (a file that cannot be flushed, such as the null
// device, counts as written). The first error wins; the handle is released
// whatever happens.
int CloseFile(HostFile& file) noexcept;
