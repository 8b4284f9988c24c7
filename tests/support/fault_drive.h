// A pledge drive for the tests that fail the tools' file operations
// (faulty_tool_files.h): a drive in drive/ of a scratch directory, with a file
// of the sysop's beside it, the old and new bytes an edit of it writes, and
// what is checked after a failed edit and after the next one.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "data/ledger.h"
#include "drive/drive_files.h"
#include "support/faulty_tool_files.h"
#include "support/memory_tool_files.h"
#include "support/temp_dir.h"

// The slot pledged to, what it holds before, and the pledge.
constexpr int kFaultSlot = 3;
constexpr unsigned kPledgedBefore = 20, kPledge = 15;

// QVL.DAT with `pledged` in slot 3.
std::string DoorsPledged(uint16_t pledged);
// A caller's entry for slot 3.
LedgerEntry Entry(unsigned amount, unsigned totalAfter, LedgerState state);
// The `n`-th operation failing (or every one from it on) with an I/O error.
ToolFault FaultAt(long n, bool onward);
// For a test's trace.
std::string Trace(long n, bool onward);

// Where a test's drive is: on the disk, or in memory (MemoryToolFiles) at
// the path it would have on the disk, nothing of it there.
enum class DriveMedium { Disk, Memory };
const char* DriveMediumName(DriveMedium medium);

struct TestDrive {
  explicit TestDrive(DriveMedium medium = DriveMedium::Disk);

  DriveMedium medium;
  MemoryToolFiles memory;
  // The operations the drive is on, in use for the drive's lifetime: a test's
  // faulty operations wrap these.
  ToolFileOperations& base;
  UsingToolFiles onMedium;
  TempDir root;
  std::string dir;  // root/drive, with OUT in it for the bulletins
  DriveFiles files;
  std::string oldControl, newControl, oldDoors, newDoors;
  std::string ledgerBefore;                    // a header and one applied pledge
  std::map<std::string, std::string> outside;  // the files beside the drive

  std::map<std::string, std::string> Outside() const;
  // A file of the drive read or written, whether something has the name, and
  // the drive's directory (its files by name), wherever the drive is.
  std::string Read(const std::string& path) const;
  void Write(const std::string& path, const std::string& bytes);
  bool Exists(const std::string& path) const;
  std::map<std::string, std::string> Snapshot() const;
  // Every path an operation named is the drive's directory or in it, and
  // nothing beside the drive changed.
  void ExpectOnlyTheDriveTouched(const FaultyToolFiles& faulty) const;
  // The ledger's entries.
  std::vector<LedgerEntry> Entries() const;
  // The next edit with the faults off: it starts, and a second one after it
  // changes nothing more (nothing is settled twice).
  void NextEdit() const;
  // What is in the drive besides its own files must be among `strays`: files
  // whose removal was a step that failed. `check` names each of them as a
  // temporary left, and nothing else; with `setAside`, one journal set aside
  // (QVL.BAD.xxxxxx) must be there too, which `check` names as such.
  void ExpectNoLeftovers(const std::vector<std::string>& strays, bool setAside = false) const;
};

// The paths whose removal failed.
std::vector<std::string> FailedRemoves(const FaultyToolFiles& faulty);
// Whether a step failed whose failure the edit must report: every one but
// the flush of the directory after the journal is gone, whose failure nothing
// needs to know of (a journal back after a power cut makes the same pair).
bool Reported(const FaultyToolFiles& faulty, const DriveFiles& files);
// The kinds of the operations made, in order.
std::vector<ToolFileOp> Ops(const FaultyToolFiles& faulty);
