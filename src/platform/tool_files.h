// Files for the tools that make, check and edit a drive: what a path is,
// reads, and the safe replacement of a file (the old file or the new one,
// whole, never half). Messages are texts for people; paths are host paths.
#pragma once

#include <cstdint>
#include <string>

// What a path names, its symbolic links followed.
struct PathFacts {
  bool exists = false;
  bool regular = false;    // a file on a disk
  bool directory = false;
  bool nullDevice = false;
  bool readOnlyMark = false;  // DOS's read-only mark: no write bit, or the read-only attribute
  uint64_t size = 0;
  uint64_t volume = 0;  // with `file`, which file it is, however it was named
  uint64_t file = 0;
};

PathFacts FactsOf(const std::string& path);
// Whether something, even a dangling link, has that name.
bool PathExists(const std::string& path);
// Whether two facts are of one and the same file.
bool SameFile(const PathFacts& a, const PathFacts& b);
// Whether this user may create and replace files in the directory.
bool DirectoryWritable(const std::string& dir);
// The directory that holds `path` ("." for a bare name).
std::string ParentOf(const std::string& path);

// The whole file into `bytes`; an error text ("PATH: why"), or empty.
std::string ReadWholeFile(const std::string& path, std::string& bytes);

// Makes the directory and those above it that are missing; an error text, or empty.
std::string MakeDirectories(const std::string& dir);

// Writes `bytes` to `path` through a temporary file in the same directory,
// flushed to the disk and then renamed over the old file, so that the file is
// either the old one or the new one, whole. The new file keeps the old one's
// mode, owner and group (a new one gets mode 644). No temporary is left on any
// failure. Returns an error text, or empty.
std::string WriteFileAtomically(const std::string& path, const std::string& bytes);

// The two halves of that, for several files that should change together:
// every temporary is written and flushed before any is renamed.
struct PendingFile {
  std::string path;
  std::string temp;
};
std::string PrepareFile(const std::string& path, const std::string& bytes, PendingFile& pending);
std::string CommitFile(const PendingFile& pending);
void DiscardFile(const PendingFile& pending);

// Past a file-size limit a write fails (and is reported) instead of the host
// ending the tool halfway.
void KeepFileSizeLimitFromEndingTheTool();
