// The files of the run, opened through DOS names, with every failure given as
// the DOS error number of the run-time error report (0 for success). Each
// operation goes through the host's operations in use (host_operations.h).
#pragma once

#include <cstdint>

#include "platform/dos_error.h"
#include "platform/dos_path.h"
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

// Which file a handle reaches, however it was named: device and inode, or
// volume serial and file index.
struct FileIdentity {
  uint64_t volume = 0;
  uint64_t file = 0;
  bool operator==(const FileIdentity&) const = default;
};

// What the host learnt of a file it opened.
struct OpenedFile {
  FileIdentity identity;
  bool onDisk = false;  // a file on a disk, not the null device
  bool empty = false;   // known to hold no byte: nothing to truncate
};

// What an existing file is, as far as a rule over which files may be opened
// for writing asks: told from its name before it is opened, and again from
// the handle once it is, since the file opened may not be the one looked at.
enum class FileKind : unsigned char {
  Unknown,     // not told by the name: the handle tells it (Windows)
  Disk,        // a file on a disk
  NullDevice,  // keeps nothing written to it: the null device (on Windows, any device a DOS name leads to)
  Other,       // a directory, FIFO, socket or another device
};
struct ExistingFile {
  FileKind kind = FileKind::Unknown;
  bool readOnlyMark = false;  // DOS's read-only mark: no write bit for anyone, or the read-only attribute
};
// A caller's rule over an existing file: 0 when it may be opened for
// writing, else the DOS error it is refused with.
using WriteRefusal = int (*)(const ExistingFile& file);

// Opens an existing file for reading and writing (DOS open mode 2). A file
// with DOS's read-only mark is refused with 5, even where the host would let
// this process write it; so is anything but a file on a disk (a directory,
// FIFO, socket or device), without being opened. `path` becomes the host
// path the name led to. (A `file` still open is let go of first, here and in
// OpenForWriting.)
int OpenInputFile(const Text& dosName, HostFile& file, HostPath& path) noexcept;
// Reads exactly `size` bytes; fewer before the end of the file is error 100.
int ReadRecord(HostFile& file, unsigned char* buffer, int size) noexcept;
// `atEnd` becomes whether the read position has reached the file's size.
int TestEndOfFile(HostFile& file, bool& atEnd) noexcept;
// Opens the file for writing, creating it when it is missing and never
// truncating it; `opened` becomes what the host learnt of it. An existing
// file that `refusal` refuses is refused with its error: looked at by its
// name before the open, so that nothing is opened that the open would act on
// (a FIFO waits for a reader, a device acts), and by the handle after it.
int OpenForWriting(const Text& dosPath, HostFile& file, OpenedFile& opened, WriteRefusal refusal) noexcept;
// Empties a file open for writing.
int TruncateFile(HostFile& file) noexcept;
// Writes all `count` bytes, continuing where the host takes only a part; a
// write that takes nothing is a full disk (101).
int WriteBytes(HostFile& file, const void* bytes, int count);
// Closes the file; a bulletin is flushed to the disk first, and an error of
// the flush is the close's (a file that cannot be flushed, such as the null
// device, counts as written). The first error wins; the handle is released
// whatever happens.
int CloseFile(HostFile& file) noexcept;
