// The run's files (host_operations.h) on a drive in memory (MemoryToolFiles),
// so that what a program reads and writes as quovalen does, QVL.CTL, QVL.DAT
// and the bulletins, is the drive's in memory too: the door's pledge reads
// the pair again and writes both bulletins through them.
//
// A DOS name is taken relative to `current`, the directory the program would
// be in: '\' and '/' separate, each name loses its trailing blanks, empty
// names are dropped, and a name is found case-blind where no name matches it
// exactly. A drive letter, a device and the null device are no part of it
// (3). As the host's: a file that is neither is refused (5), a missing
// directory is 3, a missing input 2. An input's host path is left empty,
// since no host file stands behind it; in its place a file opened for
// writing may not be one of the last two inputs opened (5), the drive's rule
// kept here for the files in memory. A bulletin's bytes are flushed at its close where it asks
// it (HostFile::sync), and its name, new or not, only with its directory.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/host_operations.h"
#include "support/memory_tool_files.h"

class MemoryRunFiles : public HostOperations {
 public:
  MemoryRunFiles(MemoryToolFiles& memory, std::string current) : memory_(memory), current_(std::move(current)) {}
  ~MemoryRunFiles() = default;
  MemoryRunFiles(const MemoryRunFiles&) = delete;
  MemoryRunFiles& operator=(const MemoryRunFiles&) = delete;

  int OpenInput(const Text& dosName, HostFile& file, HostPath& path) noexcept override;
  int ReadRecord(HostFile& file, unsigned char* buffer, int size) noexcept override;
  int TestEndOfFile(HostFile& file, bool& atEnd) noexcept override;
  int OpenForWriting(const Text& dosPath, HostFile& file, OpenedFile& opened, WriteRefusal refusal) noexcept override;
  int Truncate(HostFile& file) noexcept override;
  int WriteBytes(HostFile& file, const void* bytes, int count) noexcept override;
  int Close(HostFile& file) noexcept override;
  void Release(HostFile& file) noexcept override;

 private:
  // The directory and the name there that `dosPath` leads to; a DOS error.
  int Map(const Text& dosPath, std::string& dir, std::string& name) const;

  MemoryToolFiles& memory_;
  std::string current_;
  struct Opened {
    std::shared_ptr<MemoryToolFiles::Node> node;
    size_t at = 0;
  };
  std::map<intptr_t, Opened> open_;
  std::shared_ptr<MemoryToolFiles::Node> inputs_[2];
  unsigned inputsOpened_ = 0;
};

// Puts `operations` in place of the run's for as long as it lives, those in
// use before back after.
class UsingRunFiles {
 public:
  explicit UsingRunFiles(HostOperations& operations) : before_(CurrentHostOperations()) {
    UseHostOperations(operations);
  }
  ~UsingRunFiles() { UseHostOperations(before_); }
  UsingRunFiles(const UsingRunFiles&) = delete;
  UsingRunFiles& operator=(const UsingRunFiles&) = delete;

 private:
  HostOperations& before_;
};
