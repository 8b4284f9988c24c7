// The drive's own files as a POSIX host can make them turn against it: a
// FIFO, a directory or a device in the place of the ledger, the journal or
// the lock; a ledger of a gigabyte and a QVL.DAT of eight; a ledger that is a
// link.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "qvltool/daily_work.h"
#include "support/fixtures.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const std::string kHeader =
    "\xEF\xBB\xBFtime_utc,source,kind,node,user,alias,real_name,slot,door,amount,total_after,state\r\n";

class LedgerFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(RunQvltool(dir_.path(), {"init"}).exitCode, 0); }
  // Runs qvltool; it must end by itself within a few seconds.
  RunResult Quick(const std::vector<std::string>& args) {
    auto started = std::chrono::steady_clock::now();
    RunResult result = RunQvltool(dir_.path(), args);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.signal, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    return result;
  }
  TempDir dir_;
};

// Each of the drive's own files made something else than a file: every
// command that opens it refuses it at once, naming it; none waits.
TEST_F(LedgerFilesTest, AFifoADirectoryOrADeviceAsADriveFileIsRefusedAtOnce) {
  const std::string ledgerFifo =
      "QVLEDGER.CSV is a FIFO (named pipe), not a plain file: the drive's files are plain files; move it away";
  const std::string journalFifo =
      "QVL.JNL is a FIFO (named pipe), not a plain file: the drive's files are plain files; move it away";
  const std::string lockFifo =
      "QVL.LCK is a FIFO (named pipe), not a plain file: the drive's files are plain files; move it away";
  auto fifo = [this](const char* name) { return [this, name] { mkfifo((dir_ / name).c_str(), 0666); }; };
  auto directory = [this](const char* name) { return [this, name] { fs::create_directory(dir_ / name); }; };
  struct {
    const char* name;
    std::function<void()> make;
    std::vector<std::string> args;
    int code;
    std::string err, out;  // found in standard error, standard output
  } cases[] = {
      // clang-format off
      {"ledger FIFO, pledge", fifo("QVLEDGER.CSV"), {"pledge", "2", "5", "--from", "Jo"}, 1, ledgerFifo, ""},
      {"ledger FIFO, set", fifo("QVLEDGER.CSV"), {"set", "3", "name=X"}, 1, ledgerFifo, ""},
      {"ledger FIFO, check", fifo("QVLEDGER.CSV"), {"check"}, 0, "",
       "warning: " + ledgerFifo + " (every edit of the drive, and the door's pledge, refuses until it is)\n"},
      {"ledger FIFO, pledges", fifo("QVLEDGER.CSV"), {"pledges"}, 1, ledgerFifo, ""},
      {"journal FIFO, pledge", fifo("QVL.JNL"), {"pledge", "2", "5", "--from", "Jo"}, 1, journalFifo, ""},
      {"journal FIFO, set", fifo("QVL.JNL"), {"set", "3", "name=X"}, 1, journalFifo, ""},
      // Under the drive's lock, where the run looks for the journal.
      {"journal FIFO, check", [&] { fifo("QVL.JNL")(); WriteFile(dir_ / "QVL.LCK", ""); }, {"check"}, 1, "",
       "error: " + journalFifo + "; until then no edit goes ahead and quovalen does not run\n"},
      // Without a lock file the run takes no lock and goes through.
      {"journal FIFO, no lock file, check", fifo("QVL.JNL"), {"check"}, 0, "",
       "warning: " + journalFifo +
           "; until then no edit goes ahead and quovalen does not run; here, though, the drive has no QVL.LCK, so "
           "quovalen takes no lock and goes through without looking at QVL.JNL\n"},
      {"journal FIFO, pledges", fifo("QVL.JNL"), {"pledges"}, 0, "", ""},
      {"lock FIFO, pledge", fifo("QVL.LCK"), {"pledge", "2", "5", "--from", "Jo"}, 1, lockFifo, ""},
      {"lock FIFO, set", fifo("QVL.LCK"), {"set", "3", "name=X"}, 1, lockFifo, ""},
      {"lock FIFO, check", fifo("QVL.LCK"), {"check"}, 1, "",
       "error: QVL.LCK is not a regular file: quovalen stops with error 5, and every edit and the door's pledge "
       "refuse it; move it away (an edit makes a new one)\n"},
      {"lock directory, check", directory("QVL.LCK"), {"check"}, 1, "",
       "error: QVL.LCK is not a regular file: quovalen stops with error 5"},
      {"lock FIFO, pledges", fifo("QVL.LCK"), {"pledges"}, 0, "", ""},
      {"ledger directory, pledge", directory("QVLEDGER.CSV"), {"pledge", "2", "5", "--from", "Jo"}, 1,
       "QVLEDGER.CSV is a directory, not a plain file", ""},
      {"ledger directory, pledges", directory("QVLEDGER.CSV"), {"pledges"}, 1,
       "QVLEDGER.CSV is a directory, not a plain file", ""},
      {"journal directory, set", directory("QVL.JNL"), {"set", "3", "name=X"}, 1,
       "QVL.JNL is a directory, not a plain file", ""},
      {"lock directory, pledge", directory("QVL.LCK"), {"pledge", "2", "5"}, 1,
       "QVL.LCK is a directory, not a plain file", ""},
      // A create through it would make the file it names, wherever that is.
      {"lock a link that leads nowhere", [this] { fs::create_symlink(dir_ / "nologin", dir_ / "QVL.LCK"); },
       {"pledge", "2", "5", "--from", "Jo"}, 1,
       "QVL.LCK is a symbolic link that leads nowhere: the lock file is made only where no name is; remove the link",
       ""},
      {"lock a link that leads nowhere, check", [this] { fs::create_symlink(dir_ / "nologin", dir_ / "QVL.LCK"); },
       {"check"}, 1, "",
       "error: QVL.LCK is a symbolic link that leads nowhere: every edit and the door's pledge refuse it, rather than "
       "make the file it names; remove the link\n"},
      {"lock a device",
       [this] {
         if (geteuid() == 0) mknod((dir_ / "QVL.LCK").c_str(), S_IFCHR | 0666, makedev(1, 5));
       },
       {"set", "3", "name=X"}, geteuid() == 0 ? 1 : 0,
       geteuid() == 0 ? "QVL.LCK is a character device, not a plain file" : "", ""},
      // Never opened through a link, to a device or to a file elsewhere.
      {"lock a link to a device", [this] { fs::create_symlink("/dev/zero", dir_ / "QVL.LCK"); }, {"set", "3", "name=X"},
       1,
       "QVL.LCK is a symbolic link: the lock file is a file of its own in the drive's directory, where every edit "
       "finds it; remove the link (the next edit makes the file)",
       ""},
      {"ledger a device",
       [this] {
         if (geteuid() == 0) mknod((dir_ / "QVLEDGER.CSV").c_str(), S_IFCHR | 0666, makedev(1, 5));
       },
       {"pledge", "2", "5", "--from", "Jo"}, geteuid() == 0 ? 1 : 0,
       geteuid() == 0 ? "QVLEDGER.CSV is a character device, not a plain file" : "", ""},
      // clang-format on
  };
  std::string doors = ReadFile(dir_ / "QVL.DAT");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"QVLEDGER.CSV", "QVL.JNL", "QVL.LCK"}) fs::remove_all(dir_ / name);
    WriteFile(dir_ / "QVL.DAT", doors);
    c.make();
    RunResult result = Quick(c.args);
    EXPECT_EQ(result.exitCode, c.code) << result.err << result.out;
    EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    EXPECT_NE(result.out.find(c.out), std::string::npos) << result.out;
    if (c.code != 0 && c.args[0] != "check" && c.args[0] != "pledges") {
      EXPECT_EQ(ReadFile(dir_ / "QVL.DAT"), doors);
    }
    EXPECT_FALSE(fs::exists(dir_ / "nologin"));
  }
}

// QVL.DAT or QVL.CTL made a FIFO: every command that reads it refuses it at
// once, naming it, and no edit holds the lock waiting on it.
TEST_F(LedgerFilesTest, AFifoAsQvlDatOrQvlCtlIsRefusedAtOnce) {
  auto fifoNamed = [](const std::string& name) {
    return name + " is a FIFO (named pipe), not a plain file: the drive's files are plain files; move it away";
  };
  struct {
    const char* name;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"QVL.DAT", {"set", "3", "name=X"}, fifoNamed("QVL.DAT")},
      {"QVL.DAT", {"pledge", "2", "5", "--from", "Jo"}, fifoNamed("QVL.DAT")},
      {"QVL.DAT", {"pay", "2", "5"}, fifoNamed("QVL.DAT")},
      {"QVL.DAT", {"pledges"}, fifoNamed("QVL.DAT")},
      {"QVL.DAT", {"dump"}, fifoNamed("QVL.DAT")},
      {"QVL.DAT", {"check"}, ""},
      {"QVL.CTL", {"dump"}, fifoNamed("QVL.CTL")},
      {"QVL.CTL", {"check"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args[0]);
    fs::path kept = dir_ / "kept";
    fs::rename(dir_ / c.name, kept);
    ASSERT_EQ(mkfifo((dir_ / c.name).c_str(), 0666), 0);
    RunResult result = Quick(c.args);
    EXPECT_EQ(result.exitCode, 1) << result.err << result.out;
    EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    if (c.args[0] == "check") {
      EXPECT_NE(result.out.find(std::string(c.name) + " is not a regular file: quovalen refuses it with error 5"),
                std::string::npos)
          << result.out;
    }
    fs::remove(dir_ / c.name);
    fs::rename(kept, dir_ / c.name);
    // The lock was let go at once: the next edit takes it without waiting.
    EXPECT_EQ(Quick({"set", "4", "cost=1", "--wait", "0"}).exitCode, 0);
  }
  EXPECT_FALSE(fs::exists(dir_ / "QVLEDGER.CSV"));
}

// The peak resident memory of this test's children so far, in kB.
long ChildrenPeakKb() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_maxrss;
}

// A ledger of a gigabyte (sparse: its header, then zeros) costs an edit no
// more memory than one of a kilobyte, and no command reads it whole.
TEST_F(LedgerFilesTest, AGigabyteLedgerCostsNoMoreMemoryThanAKilobyte) {
  if (std::getenv("ASAN_OPTIONS") != nullptr)
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit";
  if (TargetCommand(QvltoolBinary()).size() > 1)
    GTEST_SKIP() << "under an emulator the limit would measure the emulator";
  const std::vector<std::vector<std::string>> commands = {
      {"pledge", "2", "5", "--from", "Jo"}, {"set", "3", "name=X"}, {"check"}, {"pledges"}};
  auto runAll = [&](uint64_t size) {
    fs::remove(dir_ / "QVLEDGER.CSV");
    WriteFile(dir_ / "QVLEDGER.CSV", kHeader);
    fs::resize_file(dir_ / "QVLEDGER.CSV", size);
    for (const auto& args : commands) {
      SCOPED_TRACE(args[0] + " of a ledger of " + std::to_string(size) + " bytes");
      // An address space of 256 MB: a whole read of the ledger fails.
      RunOptions options;
      options.hostProgram = true;
      std::string command = "ulimit -v 262144; exec " + std::string(QvltoolBinary());
      for (const std::string& a : args) command += " " + a;
      options.args = {"-c", command};
      auto started = std::chrono::steady_clock::now();
      RunResult result = RunProgram("/bin/sh", dir_.path(), options);
      EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
      EXPECT_EQ(result.signal, 0);
      EXPECT_EQ(result.exitCode, 0) << result.err;
    }
  };
  runAll(1024);
  long small = ChildrenPeakKb();
  runAll(1ull << 30);
  long large = ChildrenPeakKb();
  RecordProperty("peak_kb_1kB_ledger", std::to_string(small));
  RecordProperty("peak_kb_1GB_ledger", std::to_string(large));
  EXPECT_LT(large, 64 * 1024);
  EXPECT_LT(large - small, 8 * 1024);
  // The sysop's pledge went in after the zeros, on a line of its own.
  std::string end(200, '\0');
  FILE* f = std::fopen((dir_ / "QVLEDGER.CSV").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::fseek(f, 1 << 30, SEEK_SET);
  end.resize(std::fread(end.data(), 1, end.size(), f));
  std::fclose(f);
  EXPECT_EQ(end.substr(0, 2), "\r\n");
  EXPECT_NE(end.find(",sysop,pledge,,,Jo,,2,"), std::string::npos);
  RunResult pledges = RunQvltool(dir_.path(), {"pledges"});
  EXPECT_NE(pledges.err.find("QVLEDGER.CSV: line 2 is longer than any entry (more than 16384 bytes); it is not "
                             "counted\n"),
            std::string::npos)
      << pledges.err;
}

// A ledger of many entries is counted as it is read: a rename that looks for
// the slot's lines costs no more memory than a short ledger does.
TEST_F(LedgerFilesTest, ALedgerOfManyEntriesIsCountedAsItIsRead) {
  if (std::getenv("ASAN_OPTIONS") != nullptr)
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit";
  if (TargetCommand(QvltoolBinary()).size() > 1)
    GTEST_SKIP() << "under an emulator the limit would measure the emulator";
  const std::string line = "2026-12-23T10:15:07Z,door,pledge,3,42,Bo,Bo Real,2,First door,1,15,applied\r\n";
  std::string ledger = kHeader;
  size_t lines = 0;
  for (; lines * line.size() < (64u << 20); ++lines) ledger += line;
  WriteFile(dir_ / "QVLEDGER.CSV", ledger);
  ledger.clear();
  ledger.shrink_to_fit();
  // An address space of 256 MB: the entries held in memory would not fit.
  auto underLimit = [&](const std::string& args) {
    RunOptions options;
    options.hostProgram = true;
    options.args = {"-c", "ulimit -v 262144; exec " + std::string(QvltoolBinary()) + " " + args};
    return RunProgram("/bin/sh", dir_.path(), options);
  };
  RunResult unrelated = underLimit("set 3 name=X");
  EXPECT_EQ(unrelated.signal, 0);
  EXPECT_EQ(unrelated.exitCode, 0) << unrelated.err;
  RunResult counted = underLimit("set 2 name=X");
  EXPECT_EQ(counted.signal, 0);
  EXPECT_EQ(counted.exitCode, 1);
  EXPECT_NE(counted.err.find("slot 2 is First door, with " + std::to_string(lines) + " lines in QVLEDGER.CSV"),
            std::string::npos)
      << counted.err;
  EXPECT_LT(ChildrenPeakKb(), 64 * 1024);
}

// An 8 GB sparse QVL.DAT and a pending line: settling it reads the slot's
// record only, and the edit is then refused for the file's size.
TEST_F(LedgerFilesTest, APendingLineBesideAnEightGigabyteDoorFileIsSettledFromItsRecord) {
  if (std::getenv("ASAN_OPTIONS") != nullptr)
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit";
  if (TargetCommand(QvltoolBinary()).size() > 1)
    GTEST_SKIP() << "under an emulator the limit would measure the emulator";
  ASSERT_EQ(RunQvltool(dir_.path(), {"pledge", "2", "10", "--from", "Jo"}).exitCode, 0);
  std::string ledger = ReadFile(dir_ / "QVLEDGER.CSV");
  WriteFile(dir_ / "QVLEDGER.CSV",
            ledger + "2026-12-23T10:15:07Z,door,pledge,3,42,Bo,Bo Real,2,First door,5,15,pending\r\n");
  fs::resize_file(dir_ / "QVL.DAT", 8ull << 30);
  RunOptions options;
  options.hostProgram = true;
  options.args = {"-c", "ulimit -v 262144; exec " + std::string(QvltoolBinary()) + " set 3 name=X"};
  RunResult result = RunProgram("/bin/sh", dir_.path(), options);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err.substr(0, 50), "qvltool: QVL.DAT is 8589934592 bytes, more than th");
  EXPECT_EQ(ReadFile(dir_ / "QVLEDGER.CSV"),
            ledger + "2026-12-23T10:15:07Z,door,pledge,3,42,Bo,Bo Real,2,First door,5,15,dropped\r\n");
}

// The ledger is written in place, so a link would carry the drive's writes
// to a file elsewhere: a symbolic link or a second name is refused by every
// edit, named by check, and the file it names is left as it was.
TEST_F(LedgerFilesTest, ALinkedLedgerIsRefusedAndItsTargetLeftAlone) {
  fs::create_directory(dir_ / "elsewhere");
  const std::string target = dir_ / "elsewhere/passwd";
  const std::string kept = "root:x:0:0::/root:/bin/sh\n";
  const std::string linkMessage =
      "QVLEDGER.CSV is a symbolic link: the drive writes this file in place, so it must be a file of its own; put the "
      "file itself where the link is";
  const std::string hardMessage =
      "QVLEDGER.CSV has 2 names (hard links): the drive writes this file in place, so it must be a file of its own; "
      "copy it and move the copy over it";
  struct {
    const char* name;
    std::function<void()> make;
    std::string message;
  } cases[] = {
      {"a symbolic link", [&] { fs::create_symlink(target, dir_ / "QVLEDGER.CSV"); }, linkMessage},
      {"a link that leads nowhere", [&] { fs::create_symlink(dir_ / "elsewhere/new.csv", dir_ / "QVLEDGER.CSV"); },
       "QVLEDGER.CSV is a symbolic link to a missing file (" + (dir_ / "elsewhere/new.csv") +
           "): the drive's files are files of their own in its directory, never links; remove the link"},
      {"a second name", [&] { fs::create_hard_link(target, dir_ / "QVLEDGER.CSV"); }, hardMessage},
  };
  std::string doors = ReadFile(dir_ / "QVL.DAT");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir_ / "QVLEDGER.CSV");
    WriteFile(target, kept);
    c.make();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"pledge", "2", "5", "--from", "Jo"}, {"set", "3", "name=X"}, {"pledges"}}) {
      RunResult result = Quick(args);
      EXPECT_EQ(result.exitCode, 1) << args[0];
      EXPECT_EQ(result.err, "qvltool: " + c.message + "\n") << args[0];
    }
    RunResult check = Quick({"check"});
    EXPECT_NE(check.out.find("warning: " + c.message +
                             " (every edit of the drive, and the door's pledge, refuses "
                             "until it is)\n"),
              std::string::npos)
        << check.out;
    EXPECT_EQ(ReadFile(target), kept);
    EXPECT_FALSE(fs::exists(dir_ / "elsewhere/new.csv"));
    EXPECT_EQ(ReadFile(dir_ / "QVL.DAT"), doors);
  }
}

// check follows a bulletin that is a link to the directory it leads to, as
// the run does: one into a directory that is missing stops the run with 3.
TEST_F(DailyWorkTest, CheckFollowsABulletinLinkToItsDirectory) {
  const CheckCase cases[] = {
      {"a link into a missing directory", [&] { fs::create_symlink("gone/made.asc", dir_ / "QVLPLAIN.ASC"); }, 1,
       "error: plain_file ./QVLPLAIN.ASC is a symbolic link to ./gone/made.asc, whose directory ./gone does not "
       "exist: quovalen stops with error 3; create it, or mend the link"},
      {"a link into a file",
       [&] {
         WriteFile(dir_ / "afile", "x");
         fs::create_symlink("afile/made.asc", dir_ / "QVLPLAIN.ASC");
       },
       1,
       "error: plain_file ./QVLPLAIN.ASC is a symbolic link to ./afile/made.asc, whose directory ./afile is not a "
       "directory: quovalen stops with error 3; create it, or mend the link"},
  };
  for (const CheckCase& c : cases) {
    ExpectCheck(c);
    EXPECT_EQ(RunProgram(QuovalenBinary(), dir_.path()).exitCode, 3);
  }
}

}  // namespace
