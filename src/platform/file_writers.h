// Who may write a file, for an edit that must know whether a file of the drive
// could have been written only by someone who may write the others: its
// owner, its group and the write bits of its mode. Known on POSIX; on Windows
// the access lists are not read, and nothing is known.
#pragma once

#include <cstdint>
#include <string>

struct FileWriters {
  bool known = false;  // the name is there (the name itself: a link is not followed) and this host tells
  uint32_t owner = 0;
  uint32_t group = 0;
  bool ownerWrites = false;
  bool groupWrites = false;
  bool everyoneWrites = false;
  std::string ownerName;  // the owner's user name, or "uid N"
  std::string groupName;  // the group's name, or "gid N"
};
FileWriters WritersOf(const std::string& path);

// Whether the user `user` may write a file of these writers, as the host
// decides it: root may write every file; the owner by the owner's bit, a
// member of the file's group by the group's bit, anyone else by everyone's.
bool UserMayWrite(uint32_t user, const FileWriters& file);
