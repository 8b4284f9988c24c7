/*
 * Makes a scratch directory that lives as long as its object, and gives tests small helpers to
 * write, read, list and compare files. The helpers turn UTF-8 text into a host path through one
 * function and hand names back as UTF-8 bytes. Reading and writing report failure by throwing,
 * while the existence check answers false.
 */
#include "support/temp_dir.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

TempDir::TempDir() {
  // A name no other directory has, made by the one call that fails when it exists.
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "quovalen-test-%08x", static_cast<unsigned>(random()));
    std::filesystem::path candidate = std::filesystem::temp_directory_path() / name;
    std::error_code ec;
    // False for a directory that already exists as well as for an error; either way another name
    // is tried, up to 100.
    if (std::filesystem::create_directory(candidate, ec)) {
      std::filesystem::permissions(candidate, std::filesystem::perms::owner_all, ec);
      path_ = candidate.string();
      return;
    }
  }
  throw std::runtime_error("no scratch directory could be made");
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Give back write bits that a test took away, so that everything can go.
  for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
    // Changing permissions follows links, so a linked directory is left alone: its target may lie
    // outside the scratch directory. An entry is handled before the iterator goes into it, so a
    // locked directory is opened up in time.
    if (entry.is_directory(ignored) && !entry.is_symlink(ignored))
      std::filesystem::permissions(entry.path(),
                                   std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                       std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                       std::filesystem::perms::others_exec,
                                   ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path PathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(PathOf(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Catches a failed open too, since the stream then stays failed through the write.
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(PathOf(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream content;
  // An empty file puts `content` in a failed state, but its text is still the empty string.
  content << in.rdbuf();
  return content.str();
}

std::vector<std::string> ListDirectory(const std::string& path) {
  std::vector<std::string> names;
  for (auto& entry : std::filesystem::directory_iterator(PathOf(path))) {
    std::u8string name = entry.path().filename().u8string();
    names.emplace_back(reinterpret_cast<const char*>(name.data()), name.size());
  }
  // Directory order is unspecified; sorting by bytes makes lists comparable.
  std::sort(names.begin(), names.end());
  return names;
}

bool FileExists(const std::string& path) {
  std::error_code ignored;
  // The link itself is looked at, so a link to nothing counts as existing.
  return std::filesystem::exists(std::filesystem::symlink_status(PathOf(path), ignored));
}

std::map<std::string, std::string> FilesUnder(const std::string& path) {
  std::map<std::string, std::string> files;
  const std::filesystem::path root = PathOf(path);
  for (auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    // Directories are not recorded, so an added empty one goes unnoticed in a comparison.
    if (!entry.is_regular_file()) continue;
    // Keys use forward slashes on each host, as in "sub/a.txt".
    std::u8string name = entry.path().lexically_relative(root).generic_u8string();
    std::u8string full = entry.path().u8string();
    files[std::string(name.begin(), name.end())] = ReadFile(std::string(full.begin(), full.end()));
  }
  return files;
}
