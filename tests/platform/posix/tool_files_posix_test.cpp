// The tools' files by name in a directory held open: no name there leads an
// operation elsewhere, the directory stays the one opened whatever is done to
// its path meanwhile, and a file made in a shared or another user's directory
// is given what the directory gives.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/tool_files.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct Owner {
  uid_t uid;
  gid_t gid;
  mode_t mode;
};
Owner OwnerOf(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return {st.st_uid, st.st_gid, static_cast<mode_t>(st.st_mode & 07777)};
}

// Each operation on a name that is a link to a file outside: refused, the
// file untouched, the link left; a replace puts a file in the link's place.
TEST(DirectoryHandleTest, NoNameLeadsAnOperationElsewhere) {
  TempDir top;
  const std::string dir = top / "drive", outside = top / "outside";
  fs::create_directories(dir);
  WriteFile(outside, "outside\r\n");
  DirectoryHandle held;
  ASSERT_TRUE(OpenDirectory(dir, held).ok());
  struct Case {
    const char* name;
    std::function<Status()> run;
    const char* says;  // in the message
  } cases[] = {
      // clang-format off
      {"a read of a file an edit replaces", [&] {
         std::string bytes;
         uint64_t size = 0;
         return ReadFileRange(held, "F", 0, 100, Names::NoLink, bytes, size);
       }, "F is a symbolic link (to " },
      {"a read of a file written in place", [&] {
         std::string bytes;
         uint64_t size = 0;
         return ReadFileRange(held, "F", 0, 100, Names::OwnOnly, bytes, size);
       }, "F is a symbolic link: the drive writes this file in place"},
      {"an append", [&] {
         uint64_t offset = 0;
         return AppendDurably(held, "F", "head\r\n", "line\r\n", offset);
       }, "F is a symbolic link: the drive writes this file in place"},
      {"an overwrite", [&] { return OverwriteDurably(held, "F", 0, "X"); },
       "F is a symbolic link: the drive writes this file in place"},
      {"a cut", [&] { return TruncateDurably(held, "F", 0); },
       "F is a symbolic link: the drive writes this file in place"},
      {"the lock", [&] {
         FileLock lock;
         return TakeLock(held, "F", true, true, 0, lock);
       }, "F is a symbolic link: the lock file is a file of its own"},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir + "/F");
    fs::create_symlink(outside, dir + "/F");
    Status status = c.run();
    EXPECT_FALSE(status.ok());
    EXPECT_NE(status.message.find(std::string(dir + "/") + c.says), std::string::npos) << status.message;
    EXPECT_EQ(ReadFile(outside), "outside\r\n");
    EXPECT_TRUE(fs::is_symlink(dir + "/F"));
  }
  // A dangling link is no place to make a file either.
  fs::remove(dir + "/F");
  fs::create_symlink(top / "made", dir + "/F");
  uint64_t offset = 0;
  EXPECT_FALSE(AppendDurably(held, "F", "head\r\n", "line\r\n", offset).ok());
  EXPECT_FALSE(fs::exists(top / "made"));
  // A replace puts its file in the link's place, never where it points.
  fs::remove(dir + "/F");
  fs::create_symlink(outside, dir + "/F");
  ASSERT_TRUE(WriteFileAtomically(held, "F", "new").ok());
  EXPECT_FALSE(fs::is_symlink(dir + "/F"));
  EXPECT_EQ(ReadFile(dir + "/F"), "new");
  EXPECT_EQ(ReadFile(outside), "outside\r\n");
  EXPECT_EQ(ListDirectory(dir), std::vector<std::string>{"F"});
}

// The directory's path moved away and a link to another put in its place:
// what is done through the handle lands in the directory opened.
TEST(DirectoryHandleTest, TheDirectoryStaysTheOneOpened) {
  TempDir top;
  fs::create_directories(top / "drive");
  fs::create_directories(top / "elsewhere");
  DirectoryHandle held;
  ASSERT_TRUE(OpenDirectory(top / "drive", held).ok());
  fs::rename(top / "drive", top / "moved");
  fs::create_symlink(top / "elsewhere", top / "drive");
  ASSERT_TRUE(WriteFileAtomically(held, "QVL.DAT", "doors").ok());
  uint64_t offset = 0;
  ASSERT_TRUE(AppendDurably(held, "QVLEDGER.CSV", "head\r\n", "line\r\n", offset).ok());
  EXPECT_EQ(offset, 6u);
  EXPECT_EQ(ListDirectory(top / "elsewhere"), std::vector<std::string>{});
  EXPECT_EQ(ReadFile(top / "moved/QVL.DAT"), "doors");
  EXPECT_EQ(ReadFile(top / "moved/QVLEDGER.CSV"), "head\r\nline\r\n");
  EXPECT_TRUE(RemoveFile(held, "QVL.DAT").ok());
  EXPECT_EQ(ListDirectory(top / "moved"), std::vector<std::string>{"QVLEDGER.CSV"});
}

// In a directory its group may write, another user's: root's new files are
// the owner's, in the directory's group, with the group's write bit; a file
// replaced keeps its owner and group and is the group's to write.
TEST(DirectoryHandleTest, FilesMadeInASharedDirectoryAreTheGroupsToEdit) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to other users";
  constexpr uid_t kOwner = 47201, kOther = 47202;
  constexpr gid_t kGroup = 47200;
  TempDir top;
  const std::string dir = top / "drive";
  fs::create_directories(dir);
  ASSERT_EQ(chown(dir.c_str(), kOwner, kGroup), 0);
  ASSERT_EQ(chmod(dir.c_str(), 02775), 0);
  WriteFile(dir + "/OLD", "old");
  ASSERT_EQ(chown((dir + "/OLD").c_str(), kOther, kGroup), 0);
  ASSERT_EQ(chmod((dir + "/OLD").c_str(), 0640), 0);
  DirectoryHandle held;
  ASSERT_TRUE(OpenDirectory(dir, held).ok());
  uint64_t offset = 0;
  ASSERT_TRUE(AppendDurably(held, "LEDGER", "head\r\n", "line\r\n", offset).ok());
  ASSERT_TRUE(WriteFileAtomically(held, "NEW", "new").ok());
  ASSERT_TRUE(WriteFileAtomically(held, "OLD", "replaced").ok());
  FileLock lock;
  ASSERT_TRUE(TakeLock(held, "LOCK", true, true, 0, lock).ok());
  struct {
    const char* name;
    uid_t uid;
    mode_t mode;
  } expected[] = {{"LEDGER", kOwner, 0664}, {"NEW", kOwner, 0664}, {"OLD", kOther, 0660}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.name);
    Owner owner = OwnerOf(dir + "/" + e.name);
    EXPECT_EQ(owner.uid, e.uid);
    EXPECT_EQ(owner.gid, kGroup);
    EXPECT_EQ(owner.mode, e.mode);
  }
  Owner lockOwner = OwnerOf(dir + "/LOCK");
  EXPECT_EQ(lockOwner.uid, kOwner);
  EXPECT_EQ(lockOwner.gid, kGroup);
  EXPECT_EQ(lockOwner.mode & 0060, 0060u);

  // A directory every user may write (as /tmp) is shared with no group: a
  // new file keeps the mode it is given, a replaced one its own.
  ASSERT_EQ(chmod(dir.c_str(), 01777), 0);
  ASSERT_TRUE(WriteFileAtomically(held, "OPEN", "new").ok());
  ASSERT_EQ(chmod((dir + "/OLD").c_str(), 0640), 0);
  ASSERT_TRUE(WriteFileAtomically(held, "OLD", "again").ok());
  EXPECT_EQ(OwnerOf(dir + "/OPEN").mode, 0644u);
  EXPECT_EQ(OwnerOf(dir + "/OLD").mode, 0640u);
}

}  // namespace
