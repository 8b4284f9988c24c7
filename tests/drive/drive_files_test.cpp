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
    bool held;            // another handle holds the drive's lock
    bool askWaiting;      // the program wants to be told before the wait
    bool keepWaiting;     // what it answers
    EditStart start;
    int waitingCalls, lockedCalls;
  } cases[] = {
      {"free, told nothing", false, true, true, EditStart::Ready, 0, 1},
      {"free, no waiting asked", false, false, false, EditStart::Ready, 0, 1},
      {"held, the program gives up", true, true, false, EditStart::Abandoned, 1, 0},
      {"held, the program waits", true, true, true, EditStart::Busy, 1, 0},
      {"held, no waiting asked", true, false, false, EditStart::Busy, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    DriveFiles files = Located(dir.path());
    FileLock other;
    if (c.held) {
      ASSERT_EQ(TakeLock(files.lock, true, true, 0, other).result, LockResult::Taken);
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
    EditBegun begun = BeginEdit(files, 0, lock, waits);
    EXPECT_EQ(begun.start, c.start);
    EXPECT_EQ(begun.ready(), c.start == EditStart::Ready);
    EXPECT_EQ(waitingCalls, c.waitingCalls);
    EXPECT_EQ(g_locked, c.lockedCalls);
    EXPECT_EQ(lock.handle != -1, c.start == EditStart::Ready);
    if (c.start == EditStart::Busy) {
      EXPECT_FALSE(begun.status.ok());
      EXPECT_EQ(begun.status.message, "another program is editing the drive (" + files.lock +
                                          " is locked); nothing was changed; try again, or give it longer with --wait "
                                          "SECONDS");
    } else {
      EXPECT_TRUE(begun.status.ok()) << begun.status.message;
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
  EditBegun begun = BeginEdit(files, 0, lock);
  EXPECT_EQ(begun.start, EditStart::RepairFailed);
  EXPECT_EQ(begun.status.message.rfind(files.journal + " is a directory, not a plain file", 0), 0u)
      << begun.status.message;
  EXPECT_TRUE(begun.status.message.ends_with("; until then no edit goes ahead and quovalen does not run"))
      << begun.status.message;
  EXPECT_EQ(begun.status.message, LookAtJournal(files).text);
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
  EditBegun begun = BeginEdit(files, 0, lock);
  ReleaseLock(lock);
  ASSERT_EQ(begun.start, EditStart::Ready) << begun.status.message;
  EXPECT_EQ(begun.note.rfind(words, 0), 0u) << begun.note;
  EXPECT_FALSE(FileExists(files.journal));
  std::vector<std::string> names = ListDirectory(dir.path());
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[0].substr(0, 8), "QVL.BAD.");
  EXPECT_EQ(names[0].size(), 14u);
  EXPECT_NE(begun.note.find("it is set aside as " + JoinPath(dir.path(), names[0]) + ", which no edit reads"),
            std::string::npos)
      << begun.note;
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
  begun = BeginEdit(files, 0, lock);
  ReleaseLock(lock);
  ASSERT_EQ(begun.start, EditStart::Ready) << begun.status.message;
  EXPECT_EQ(begun.note, "");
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
    return TakeLock(path, true, true, 0, other).result;
  };
  FileLock moved;
  {
    FileLock held;
    ASSERT_EQ(TakeLock(path, true, true, 0, held).result, LockResult::Taken);
    EXPECT_EQ(tryLock(), LockResult::Busy);
  }
  EXPECT_EQ(tryLock(), LockResult::Taken);
  {
    FileLock held;
    ASSERT_EQ(TakeLock(path, true, true, 0, held).result, LockResult::Taken);
    moved = std::move(held);
  }
  EXPECT_EQ(tryLock(), LockResult::Busy);
  ReleaseLock(moved);
  EXPECT_EQ(tryLock(), LockResult::Taken);
}

TEST(TakeLockTest, EachOutcomeAndItsStatus) {
  TempDir dir;
  DriveFiles files = Located(dir.path());
  FileLock lock;
  LockOutcome missing = TakeLock(files.lock, false, false, 0, lock);
  EXPECT_EQ(missing.result, LockResult::Missing);
  EXPECT_TRUE(missing.status.ok());
  EXPECT_FALSE(FileExists(files.lock));

  LockOutcome taken = TakeLock(files.lock, true, true, 0, lock);
  ASSERT_EQ(taken.result, LockResult::Taken) << taken.status.message;
  FileLock second;
  LockOutcome busy = TakeLock(files.lock, false, false, 30, second);
  EXPECT_EQ(busy.result, LockResult::Busy);
  EXPECT_TRUE(busy.status.ok());
  EXPECT_EQ(second.handle, -1);
  ReleaseLock(lock);
  LockOutcome shared = TakeLock(files.lock, false, false, 0, second);
  EXPECT_EQ(shared.result, LockResult::Taken);
  ReleaseLock(second);

  TempDir other;
  std::filesystem::create_directory(PathOf(other / "QVL.LCK"));
  LockOutcome refused = TakeLock(other / "QVL.LCK", true, true, 0, lock);
  EXPECT_EQ(refused.result, LockResult::Failed);
  EXPECT_EQ(refused.status.message, other / "QVL.LCK" + " is a directory, not a plain file: the drive's files are "
                                                         "plain files; move it away");
  EXPECT_NE(refused.status.hostError, 0);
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
