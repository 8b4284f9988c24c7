// A scratch directory for a test, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A path given in UTF-8 as a path of this host: the same bytes on POSIX, the
// same characters on Windows (where a narrow path would be the ANSI code page).
std::filesystem::path PathOf(const std::string& utf8);

// Each takes its path in UTF-8.
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
// The names in a directory (UTF-8), sorted.
std::vector<std::string> ListDirectory(const std::string& path);
// Every regular file under a directory, by its path below it (UTF-8), with
// its bytes: what a command that must change nothing is compared by.
std::map<std::string, std::string> FilesUnder(const std::string& path);
