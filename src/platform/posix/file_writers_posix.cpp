// The POSIX host's owners and modes.
#include "platform/file_writers.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

// Looks at the name itself, so a symbolic link reports its own owner and mode. When the lookup
// fails, the result goes back as constructed, without `known` set.
FileWriters WritersOf(const std::string& path) {
  FileWriters writers;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return writers;
  writers.known = true;
  writers.owner = st.st_uid;
  writers.group = st.st_gid;
  writers.ownerWrites = (st.st_mode & S_IWUSR) != 0;
  writers.groupWrites = (st.st_mode & S_IWGRP) != 0;
  writers.everyoneWrites = (st.st_mode & S_IWOTH) != 0;
  const passwd* user = getpwuid(st.st_uid);
  writers.ownerName = user != nullptr ? std::string(user->pw_name) : "uid " + std::to_string(st.st_uid);
  const group* g = getgrgid(st.st_gid);
  writers.groupName = g != nullptr ? std::string(g->gr_name) : "gid " + std::to_string(st.st_gid);
  return writers;
}

// Only one class of mode bits decides, as in the kernel: with mode 0464 the owner is refused even
// as a member of the group that may write.
bool UserMayWrite(uint32_t user, const FileWriters& file) {
  if (!file.known) return false;
  if (user == 0) return true;
  if (user == file.owner) return file.ownerWrites;
  bool member = false;
  if (const passwd* entry = getpwuid(static_cast<uid_t>(user))) {
    int count = 64;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    // When 64 places are too few, the call leaves the needed number in `count` for a second try.
    // If that fails too, the user counts as no member and everyone's bit decides.
    if (getgrouplist(entry->pw_name, entry->pw_gid, groups.data(), &count) < 0) {
      groups.resize(static_cast<size_t>(count));
      if (getgrouplist(entry->pw_name, entry->pw_gid, groups.data(), &count) < 0) count = 0;
    }
    for (int i = 0; i < count && !member; ++i) member = groups[static_cast<size_t>(i)] == file.group;
  }
  return member ? file.groupWrites : file.everyoneWrites;
}
