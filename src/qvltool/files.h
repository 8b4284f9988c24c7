// Whole files in and out, the way a drive's files must be written: never half.
#pragma once

#include <optional>
#include <string>

std::optional<std::string> ReadWholeFile(const std::string& path, std::string& error);

// Writes `bytes` to `path` through a temporary file in the same directory,
// flushed to the disk and then renamed over the old file, so that the file is
// either the old one or the new one, whole. The new file keeps the old one's
// mode, owner and group (a new one gets mode 644). No temporary is left on
// any failure. Returns an error text, or empty.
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
