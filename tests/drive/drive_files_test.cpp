// The drive layer in-process: the start every edit makes (the lock, the wait
// its program is told of, the repairs), what each failure says, and which of
// the leftovers `check` names stop the run.
#include "drive/drive_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "data/journal.h"
#include "drive/drive_replace.h"
#include "drive/edit.h"
#include "drive/leftovers.h"
#include "support/fixtures.h"
#include "support/host_errors.h"
#include "support/temp_dir.h"

namespace {

int g_locked = 0;
void CountLocked() { ++g_locked; }

DriveFiles Located(const std::string& dir) {
  DriveFiles files;
  Status status = LocateDrive(dir, files);
  EXPECT_TRUE(status.ok()) << status.message;
  return files;
}

// One edit's start against a lock that another holder has or has not, and
// what the program is told on the way.
TEST(BeginEditTest, TheLockTheWaitAndWhatTheProgramIsTold) {
  struct {
    const char* name;
    bool held;         // another handle holds the drive's lock
    bool askWaiting;   // the program wants to be told before the wait
    bool keepWaiting;  // what it answers
    StatusCode code;
    int waitingCalls, lockedCalls;
  } cases[] = {
      {"free, told nothing", false, true, true, StatusCode::Ok, 0, 1},
      {"free, no waiting asked", false, false, false, StatusCode::Ok, 0, 1},
      {"held, the program gives up", true, true, false, StatusCode::Abandoned, 1, 0},
      {"held, the program waits", true, true, true, StatusCode::Busy, 1, 0},
      {"held, no waiting asked", true, false, false, StatusCode::Busy, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    DriveFiles files = Located(dir.path());
    FileLock other;
    if (c.held) {
      ASSERT_TRUE(TakeLock(files.lock, true, true, 0, other).ok());
    }
    int waitingCalls = 0;
    g_locked = 0;
    EditWaits waits;
    waits.locked = CountLocked;
    if (c.askWaiting)
      waits.waiting = [&] {
        ++waitingCalls;
        return c.keepWaiting;
      };
    FileLock lock;
    std::string note = "left from before";
    Status begun = BeginEdit(files, 0, lock, note, waits);
    EXPECT_EQ(begun.code, c.code) << begun.message;
    EXPECT_EQ(begun.ok(), c.code == StatusCode::Ok);
    EXPECT_EQ(begun.IsBusy(), c.code == StatusCode::Busy);
    EXPECT_EQ(begun.IsAbandoned(), c.code == StatusCode::Abandoned);
    EXPECT_EQ(note, "");
    EXPECT_EQ(waitingCalls, c.waitingCalls);
    EXPECT_EQ(g_locked, c.lockedCalls);
    EXPECT_EQ(lock.handle != -1, c.code == StatusCode::Ok);
    if (c.code == StatusCode::Busy) {
      EXPECT_EQ(begun.message, "another program is editing the drive (" + files.lock +
                                   " is locked); nothing was changed; try again, or give it longer with --wait "
                                   "SECONDS");
    }
    ReleaseLock(lock);
    ReleaseLock(other);
  }
}

// A journal that no edit follows (here no plain file) is a repair that
// fails: the lock stays held for the caller to release, the message names
// the journal, and nothing is touched.
TEST(BeginEditTest, ARepairThatFailsKeepsTheLockAndSaysWhy) {
  TempDir dir;
  DriveFiles files = Located(dir.path());
  WriteFile(files.control, "old control");
  std::filesystem::create_directory(PathOf(files.journal));
  std::map<std::string, std::string> before = FilesUnder(dir.path());
  FileLock lock;
  std::string note;
  Status begun = BeginEdit(files, 0, lock, note);
  EXPECT_TRUE(begun.IsUnrepaired()) << begun.message;
  EXPECT_EQ(begun.message.rfind(files.journal + " is a directory, not a plain file", 0), 0u) << begun.message;
  EXPECT_TRUE(begun.message.ends_with("; until then no edit goes ahead and quovalen does not run")) << begun.message;
  EXPECT_EQ(begun.message, LookAtJournal(files).text);
  EXPECT_EQ(note, "");
  EXPECT_NE(lock.handle, -1);
  ReleaseLock(lock);
  std::map<std::string, std::string> now = FilesUnder(dir.path());
  now.erase("QVL.LCK");
  EXPECT_EQ(now, before);
}

// A journal that does not decode was never finished, so nothing was
// replaced: it is set aside under a name of its own, the sysop told in the
// words `check` used, and the edit goes on. A whole one is finished.
TEST(BeginEditTest, AJournalNeverFinishedIsSetAsideAndAWholeOneFinished) {
  TempDir dir;
  DriveFiles files = Located(dir.path());
  WriteFile(files.control, "old control");
  WriteFile(files.doors, "old doors");
  const std::string planted = "/elsewhere/QVL.DAT.backup\t/elsewhere/QVL.DAT\t\n";
  WriteFile(files.journal, planted);
  WriteFile(files.lock, "");
  std::vector<Leftover> found = LeftoversOf(files);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(found[0].stopsTheRun);
  const std::string words = files.journal + " was never finished (it is not a journal of this qvltool's format";
  EXPECT_EQ(found[0].text.rfind(words, 0), 0u) << found[0].text;
  EXPECT_NE(found[0].text.find("sets it aside as QVL.BAD.xxxxxx"), std::string::npos) << found[0].text;

  FileLock lock;
  std::string note;
  Status begun = BeginEdit(files, 0, lock, note);
  ReleaseLock(lock);
  ASSERT_TRUE(begun.ok()) << begun.message;
  EXPECT_EQ(note.rfind(words, 0), 0u) << note;
  EXPECT_FALSE(FileExists(files.journal));
  std::vector<std::string> names = ListDirectory(dir.path());
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[0].substr(0, 8), "QVL.BAD.");
  EXPECT_EQ(names[0].size(), 14u);
  EXPECT_NE(note.find("it is set aside as " + JoinPath(dir.path(), names[0]) + ", which no edit reads"),
            std::string::npos)
      << note;
  EXPECT_EQ(ReadFile(dir / names[0]), planted);
  EXPECT_EQ((std::vector<std::string>{names[1], names[2], names[3]}),
            (std::vector<std::string>{"QVL.CTL", "QVL.DAT", "QVL.LCK"}));
  EXPECT_EQ(ReadFile(files.control), "old control");
  EXPECT_EQ(ReadFile(files.doors), "old doors");
  found = LeftoversOf(files);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_FALSE(found[0].stopsTheRun);
  EXPECT_EQ(found[0].text, JoinPath(dir.path(), names[0]) +
                               " is a journal an edit set aside, one that was never finished (nothing was replaced "
                               "by it): no edit reads it; remove it once you have looked at it");

  WriteFile(files.journal, EncodeJournal({true, true, "new control", "new doors"}));
  found = LeftoversOf(files);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_TRUE(found[0].stopsTheRun);
  EXPECT_EQ(found[0].text.rfind(files.journal + " holds a replace of QVL.CTL and QVL.DAT that an edit was stopped "
                                                "in: the next edit",
                                0),
            0u)
      << found[0].text;
  begun = BeginEdit(files, 0, lock, note);
  ReleaseLock(lock);
  ASSERT_TRUE(begun.ok()) << begun.message;
  EXPECT_EQ(note, "");
  EXPECT_EQ(ReadFile(files.control), "new control");
  EXPECT_EQ(ReadFile(files.doors), "new doors");
  EXPECT_FALSE(FileExists(files.journal));
  EXPECT_EQ(ListDirectory(dir.path()).size(), 4u);
}

// A lock is let go of when its owner goes, whatever way out it took; moved,
// it stays held by its new owner.
TEST(TakeLockTest, ALockIsLetGoOfWhenItsOwnerGoes) {
  TempDir dir;
  const std::string path = dir / "QVL.LCK";
  auto tryLock = [&] {
    FileLock other;
    return TakeLock(path, true, true, 0, other).code;
  };
  FileLock moved;
  {
    FileLock held;
    ASSERT_TRUE(TakeLock(path, true, true, 0, held).ok());
    EXPECT_EQ(tryLock(), StatusCode::Busy);
  }
  EXPECT_EQ(tryLock(), StatusCode::Ok);
  {
    FileLock held;
    ASSERT_TRUE(TakeLock(path, true, true, 0, held).ok());
    moved = std::move(held);
  }
  EXPECT_EQ(tryLock(), StatusCode::Busy);
  ReleaseLock(moved);
  EXPECT_EQ(tryLock(), StatusCode::Ok);
}

TEST(TakeLockTest, EachOutcomeAndItsStatus) {
  TempDir dir;
  DriveFiles files = Located(dir.path());
  FileLock lock;
  Status missing = TakeLock(files.lock, false, false, 0, lock);
  EXPECT_TRUE(missing.IsMissing()) << missing.message;
  EXPECT_FALSE(FileExists(files.lock));
  EXPECT_EQ(lock.handle, -1);
  Status noDirectory = TakeLock(JoinPath(dir / "gone", "QVL.LCK"), false, false, 0, lock);
  EXPECT_TRUE(noDirectory.IsMissing()) << noDirectory.message;

  Status taken = TakeLock(files.lock, true, true, 0, lock);
  ASSERT_TRUE(taken.ok()) << taken.message;
  EXPECT_EQ(taken.code, StatusCode::Ok);
  FileLock second;
  Status busy = TakeLock(files.lock, false, false, 30, second);
  EXPECT_TRUE(busy.IsBusy()) << busy.message;
  EXPECT_FALSE(busy.ok());
  EXPECT_EQ(busy.message, files.lock + " is locked by another program");
  EXPECT_EQ(second.handle, -1);
  ReleaseLock(lock);
  Status shared = TakeLock(files.lock, false, false, 0, second);
  EXPECT_TRUE(shared.ok()) << shared.message;
  ReleaseLock(second);

  TempDir other;
  std::filesystem::create_directory(PathOf(other / "QVL.LCK"));
  Status refused = TakeLock(other / "QVL.LCK", true, true, 0, lock);
  EXPECT_EQ(refused.code, StatusCode::Failed);
  EXPECT_EQ(refused.message, other / "QVL.LCK" +
                                 " is a directory, not a plain file: the drive's files are "
                                 "plain files; move it away");
  EXPECT_NE(refused.hostError, 0);
}

// A failure carries the host's own error number beside its words.
TEST(ToolFilesTest, AFailureCarriesTheHostsError) {
  TempDir dir;
  std::string bytes;
  Status missing = ReadWholeFile(dir / "none.toml", bytes);
  EXPECT_FALSE(missing.ok());
  EXPECT_EQ(missing.message, dir / "none.toml" + ": " + HostErrorText(HostFault::NotFound, FaultOp::OpenInput));
  EXPECT_EQ(missing.hostError, HostErrorFor(HostFault::NotFound, FaultOp::OpenInput));
  uint64_t size = 0;
  Status ranged = ReadFileRange(dir / "none.toml", 0, 10, Names::Follow, bytes, size);
  EXPECT_FALSE(ranged.ok());
  EXPECT_EQ(ranged.hostError, HostErrorFor(HostFault::NotFound, FaultOp::OpenInput));
}

// Bounded reads: at most the limit, the whole size said, nothing past the end.
TEST(ToolFilesTest, ARangeReadsAtMostItsLimitAndTellsTheWholeSize) {
  TempDir dir;
  WriteFile(dir / "QVL.DAT", "0123456789");
  struct {
    uint64_t offset;
    size_t limit;
    const char* bytes;
  } cases[] = {{0, 4, "0123"}, {6, 10, "6789"}, {10, 5, ""}, {12, 5, ""}, {0, 0, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.limit));
    std::string bytes = "left over";
    uint64_t size = 0;
    Status status = ReadFileRange(dir / "QVL.DAT", c.offset, c.limit, Names::Follow, bytes, size);
    ASSERT_TRUE(status.ok()) << status.message;
    EXPECT_EQ(bytes, c.bytes);
    EXPECT_EQ(size, 10u);
  }
  std::string bytes;
  uint64_t size = 0;
  ASSERT_TRUE(ReadDriveFile(dir / "QVL.DAT", 3, bytes, size).ok());
  EXPECT_EQ(bytes, "012");
  EXPECT_EQ(size, 10u);
}

// What a killed edit leaves: the journal stops the run, a temporary beside a
// drive file does not, however the drive's directory is named.
TEST(LeftoversTest, OnlyTheJournalStopsTheRun) {
  TempDir dir;
  DriveFiles files = Located(dir.path());
  WriteFile(files.lock, "");  // as the killed edit made it
  WriteFile(files.journal + ".a1b2c3", "half a journal");
  WriteFile(files.doors + ".z9y8x7", "half a QVL.DAT");
  std::vector<Leftover> found = LeftoversOf(files);
  ASSERT_EQ(found.size(), 2u);
  for (const Leftover& leftover : found) {
    EXPECT_FALSE(leftover.stopsTheRun) << leftover.text;
    EXPECT_NE(leftover.text.find(" is a temporary left by an edit that was stopped"), std::string::npos);
  }
  WriteFile(files.journal, "not a journal\n");
  found = LeftoversOf(files);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_TRUE(found[0].stopsTheRun);
  EXPECT_EQ(found[0].text.rfind(files.journal + " was never finished", 0), 0u) << found[0].text;
  EXPECT_FALSE(found[1].stopsTheRun);
  EXPECT_FALSE(found[2].stopsTheRun);
}

// The run reads the journal only under the drive's lock: without a lock file
// a journal is named, but stops nothing.
TEST(LeftoversTest, AJournalStopsTheRunOnlyWhereTheLockFileIs) {
  TempDir dir;
  DriveFiles files = Located(dir.path());
  WriteFile(files.journal, "not a journal\n");
  WriteFile(files.lock, "");
  std::vector<Leftover> found = LeftoversOf(files);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(found[0].stopsTheRun);
  std::filesystem::remove(files.lock);
  found = LeftoversOf(files);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_FALSE(found[0].stopsTheRun);
  EXPECT_NE(found[0].text.find("here, though, the drive has no QVL.LCK"), std::string::npos) << found[0].text;
}

}  // namespace
