#include "qvltool/check.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>

#include "bulletin/bulletin_writer.h"
#include "data/control_file.h"
#include "data/door_table.h"
#include "drive/bulletin_file.h"
#include "drive/drive_files.h"
#include "drive/leftovers.h"
#include "drive/run_files.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/host_probe.h"
#include "platform/tool_files.h"
#include "qvltool/command.h"
#include "qvltool/toml_form.h"
#include "text/counted.h"
#include "text/cp437_text.h"
#include "text/text_string.h"

namespace {

// Each problem once: both bulletins share one directory, and what is wrong
// with it is one thing to mend.
struct Checker {
  std::vector<Problem> problems;
  // Compares the text alone, so the kind given first stays: a text added as a warning is not
  // raised by a later Stop. A repeated text leaves the list's size as it was, which CheckDrive
  // relies on to see whether a step found something new.
  void Add(bool stops, const std::string& text) {
    for (const Problem& problem : problems)
      if (problem.text == text) return;
    problems.push_back({stops, text});
  }
  void Stop(const std::string& text) { Add(true, text); }
  void Warn(const std::string& text) { Add(false, text); }
};

constexpr const char kCloseOrWait[] = "close it there, or wait for that program to finish";

// What the run reports, by the DOS error's name.
std::string StopsWith(int code) { return "quovalen stops with error " + std::to_string(code); }
std::string RefusesWith(int code) { return "quovalen refuses it with error " + std::to_string(code); }

// A file the run's open for writing was refused, for this user, though it has
// no read-only mark and no other program holds it: who owns it and what
// mends it. A bulletin (`remakeable`) that this user may remove from its
// directory is made anew by the run, as this user's.
std::string WriteRefused(const std::string& path, int code, bool remakeable) {
  FileOwnership own = OwnershipOf(path);
  std::string remedy;
  // Removing a file takes write access to its directory, not to the file, so the directory is what
  // is tested. In a sticky directory a user may not remove another's file, so there the `rm` is
  // not offered.
  if (remakeable && own.known && !own.mine) {
    std::string dir = ParentOf(path);
    OtherWriters writers = OtherWritersOf(dir);
    if (DirectoryWritable(dir) && !(writers.known && writers.sticky))
      remedy = "`rm -f " + path + "` lets quovalen make it anew";
  }
  if (!own.known)
    return path + " cannot be opened for writing by this user (its owner or its permissions): " + StopsWith(code);
  // The owner's bits alone decide for the owner, even where group or others may write: mode 0464
  // refuses its owner, root aside.
  if (own.mine && !own.ownerMayWrite)
    return path + " is this user's, " + own.me + "'s, without its owner's write bit (mode " + own.mode +
           "): " + StopsWith(code) + "; chmod u+w " + path;
  if (own.mine)
    return path + " is this user's, " + own.me + "'s (mode " + own.mode +
           "), but cannot be opened for writing (a read-only disk, or its attributes): " + StopsWith(code);
  // Only a known owner who is someone else is left here.
  return path + " belongs to " + own.owner + " (group " + own.group + ", mode " + own.mode + "), and this user, " +
         own.me + ", may not write it: " + StopsWith(code) + "; " +
         (remedy.empty() ? "run quovalen as " + own.owner + ", or give the file to " + own.me + " (`chown " + own.me +
                               " " + path + "`, as root)"
                         : remedy + ", or run quovalen as " + own.owner);
}

// An input file as quovalen opens it, opened so (for reading and writing) and
// closed again: the verdict is the run's own open's; its bytes when it can be
// read.
bool CheckInput(Checker& check, const std::string& dir, const char* name, const std::string& path, size_t limit,
                std::string& bytes, uint64_t& size) {
  PathFacts facts = FactsOf(path);
  int code = ProbeInputOpen(dir.c_str(), TextOf(name)).dosError;
  bool named = false;  // the problem is said, and a failed read would only say it again
  if (code == kDosFileNotFound) {
    check.Stop(path + " is missing: " + StopsWith(code) + "; " + StarterDriveFix(dir));
    return false;
  }
  if (code != 0 && !facts.exists) {
    check.Stop(path +
               " cannot be looked at by this user (a directory on its way it may not search): " + StopsWith(code));
    return false;
  }
  if (code != 0) {
    if (!facts.regular) {
      check.Stop(path + " is not a regular file: " + RefusesWith(code) + "; put the drive's file there");
      return false;
    }
    if (facts.readOnlyMark) {
      check.Stop(path + " " + kHasReadOnlyMark + ", DOS's read-only mark: " + StopsWith(code) + "; " +
                 ClearReadOnlyCommand(path));
    } else if (facts.heldOpen) {
      check.Stop(path + " is held open by another program without sharing: " + StopsWith(code) + "; " + kCloseOrWait);
      named = true;
    } else {
      check.Stop(WriteRefused(path, code, false));
      named = true;
    }
  }
  Status read = ReadDriveFile(path, limit, bytes, size);
  if (!read.ok()) {
    if (!named) check.Stop(read.message + ": quovalen cannot read it either");
    return false;
  }
  return true;
}

// What a DOS path may not hold (DEL it takes).
bool HasControl(const Text& text) {
  for (int i = 0; i < text.len; ++i)
    if (text.ch[i] < 0x20) return true;
  return false;
}

std::string MissingDirectory(const std::string& hostDir) {
  // A share (\\server\share\...) that is not there is not made by creating a folder.
  std::string unreachable = UnreachableShareSaid("bulletin_dir " + hostDir, hostDir);
  if (!unreachable.empty())
    return unreachable + ": " + StopsWith(kDosPathNotFound) + "; share the folder, or give a folder of this machine";
  return "bulletin_dir " + hostDir + " does not exist: " + StopsWith(kDosPathNotFound) + "; create it";
}

// The host directory BulletinDir names, when it maps to one; empty otherwise.
std::string HostBulletinDir(const std::string& dir, const ControlRecord& control) {
  Text name = control.BulletinDir;
  while (name.len > 0 &&
         (name.ch[name.len - 1] == kBlank || name.ch[name.len - 1] == '\\' || name.ch[name.len - 1] == '/'))
    --name.len;
  HostPath host;
  if (name.len == 0 || MapDosPathIn(dir.c_str(), name, host) != 0) return "";
  return host.path;
}

// One bulletin on its way through the checks. CheckBulletin fills host, nullDevice and facts as
// far as it gets, and an early return leaves the rest at their defaults.
struct Bulletin {
  const char* key;  // its TOML key
  Text name;
  std::string host;
  bool nullDevice = false;
  PathFacts facts;
};

void CheckBulletin(Checker& check, const std::string& dir, const ControlRecord& control, Bulletin& b,
                   const PathFacts inputs[2], const char* const inputNames[2]) {
  Text name = TrimRight(b.name, kBlank);
  if (name.len == 0) {
    check.Stop(std::string(b.key) + " is empty: " + StopsWith(kDosPathNotFound) +
               "; give a file name, or NUL to do without it");
    return;
  }
  if (HasControl(b.name) || HasControl(control.BulletinDir)) {
    check.Stop(std::string(b.key) + " or bulletin_dir holds a control character: " + StopsWith(kDosPathNotFound));
    return;
  }
  Text dosPath = BulletinPath(control, b.name);
  HostPath host;
  int code = MapDosPathIn(dir.c_str(), dosPath, host);
  std::string shownPath = StringOf(TrimRight(control.BulletinDir, kBlank)) + "\\" + StringOf(name);
  if (code == kDosDriveNotReady) {
    check.Stop(std::string(b.key) + " " + StringOf(name) +
               " is a DOS device that is not attached here: " + StopsWith(code) + "; NUL does without the bulletin");
    return;
  }
  if (code == kDosPathNotFound) {
    // A device's directory is missing: the same problem as for a file there.
    std::string hostDir = HostBulletinDir(dir, control);
    check.Stop(!hostDir.empty() && !FactsOf(hostDir).exists
                   ? MissingDirectory(hostDir)
                   : "the directory of " + shownPath + " does not exist: " + StopsWith(code) + "; create it");
    return;
  }
  if (code != 0) {
    check.Stop("cannot look up " + shownPath + ": " + DosErrorMeaning(code) + "; " + StopsWith(code));
    return;
  }
  b.host = host.path;
  b.nullDevice = IsNullDevicePath(host);
  if (b.nullDevice) return;  // NUL: the bulletin is done without
  std::string parent = ParentOf(b.host);
  PathFacts dirFacts = FactsOf(parent);
  if (!dirFacts.exists) {
    check.Stop(MissingDirectory(parent));
    return;
  }
  if (!dirFacts.directory) {
    check.Stop("bulletin_dir " + parent + " is not a directory: " + StopsWith(kDosPathNotFound));
    return;
  }
  // The run opens the bulletin through a link, so the file is made in the
  // directory the link leads to.
  if (IsSymbolicLink(b.host)) {
    std::string target = LinkTarget(b.host), targetDir = ParentOf(target);
    PathFacts targetDirFacts = FactsOf(targetDir);
    if (!targetDirFacts.exists || !targetDirFacts.directory) {
      check.Stop(std::string(b.key) + " " + b.host + " is a symbolic link to " + target + ", whose directory " +
                 targetDir + (targetDirFacts.exists ? " is not a directory" : " does not exist") + ": " +
                 StopsWith(kDosPathNotFound) + "; create it, or mend the link");
      return;
    }
  }
  // The run's create, as this user, without its effect, by the run's rule.
  RunOpenProbe probe = ProbeOpenForWriting(host, BulletinRefusal);
  b.facts = FactsOf(b.host);
  if (!b.facts.exists) {
    if (probe.dosError == kDosAccessDenied) {
      std::string into = ParentOf(LinkTarget(b.host));
      check.Stop(
          (into == parent ? "bulletin_dir " + parent : "the directory " + into + " that " + b.host + " leads into") +
          " is not writable for this user: " + StopsWith(probe.dosError));
    } else if (probe.dosError != 0) {
      check.Stop("cannot create " + b.host + ": " + HostErrorText(probe.hostError) + "; " + StopsWith(probe.dosError));
    }
    return;
  }
  for (int i = 0; i < 2; ++i)
    if (SameFile(inputs[i], b.facts)) {
      check.Stop(std::string(b.key) + " " + shownPath + " is " + inputNames[i] +
                 " itself: " + RefusesWith(kDosAccessDenied) + "; give the bulletin a name of its own");
      return;
    }
  if (probe.dosError == 0) return;
  if (!b.facts.regular && !b.facts.nullDevice) {
    check.Stop(b.host + " is not a regular file: " + RefusesWith(probe.dosError));
  } else if (b.facts.readOnlyMark) {
    check.Stop(b.host + " " + kHasReadOnlyMark + ": " + StopsWith(probe.dosError) + "; " +
               ClearReadOnlyCommand(b.host));
  } else if (b.facts.heldOpen || probe.heldOpen) {
    check.Stop(b.host + " is held open by another program without sharing: " + StopsWith(probe.dosError) + "; " +
               kCloseOrWait);
  } else if (probe.hostError != 0 && probe.dosError != kDosAccessDenied) {
    check.Stop("cannot write " + b.host + ": " + HostErrorText(probe.hostError) + "; " + StopsWith(probe.dosError));
  } else {
    check.Stop(WriteRefused(b.host, probe.dosError, true));
  }
}

// quovalen follows a bulletin that is a symbolic link and writes where it
// points, so a nightly run as root overwrites any file a link names; and
// whoever else may make names in the bulletin directory can put such a link
// in a bulletin's place.
void CheckBulletinLinks(Checker& check, const Bulletin* const bulletins[2]) {
  std::vector<std::string> dirs;
  for (int i = 0; i < 2; ++i) {
    const Bulletin& b = *bulletins[i];
    if (b.host.empty() || b.nullDevice) continue;
    if (IsSymbolicLink(b.host)) {
      std::string target = LinkTarget(b.host);
      if (!FactsOf(target).nullDevice)
        check.Warn(std::string(b.key) + " " + b.host + " is a symbolic link to " + target +
                   ": quovalen follows it and " + (PathExists(target) ? "overwrites " : "creates ") + target +
                   "; run as root it writes whatever file a link names, so make the bulletin a file of its own "
                   "unless you made the link");
    }
    std::string dir = ParentOf(b.host);
    OtherWriters writers = OtherWritersOf(dir);
    bool othersMayLink =
        writers.known && (writers.everyone || writers.group) && (!writers.sticky || !PathExists(b.host));
    if (!othersMayLink || std::find(dirs.begin(), dirs.end(), dir) != dirs.end()) continue;
    dirs.push_back(dir);
    std::string who = writers.everyone ? "every user" : "the members of group " + writers.groupName;
    check.Warn("bulletin_dir " + dir + " can be written by " + who + ": any of them can put a symbolic link " +
               (writers.sticky ? "where a bulletin is not there yet" : "in a bulletin's place") +
               ", and a nightly run as root then overwrites the file it names, any file on the system; chmod " +
               (writers.everyone && writers.group ? "go-w "
                : writers.everyone                ? "o-w "
                                                  : "g-w ") +
               dir);
  }
}

void CheckDoors(Checker& check, const std::string& path, const std::string& doors, uint64_t size, bool sizes) {
  if (size == 0) {
    if (!sizes) return;
    check.Stop(path + " is empty: " + StopsWith(kDosReadPastEnd) + "; `qvltool set 1 name=...` adds a door");
    return;
  }
  uint64_t records = size / kDoorRecordSize;
  if (sizes && records < static_cast<uint64_t>(kDoorSlots) && size % kDoorRecordSize != 0)
    check.Stop(CutRecordProblem(path, size));
  auto table = std::make_unique<DoorTable>();
  LoadDoorTable(reinterpret_cast<const unsigned char*>(doors.data()), doors.size(), *table);
  for (int slot = 1; slot <= kDoorSlots; ++slot) {
    const DoorRecord& door = table->Slot[slot - 1];
    if (!IsListed(door)) continue;
    std::string where = "slot " + std::to_string(slot);
    if (HasControlBytes(door.Name))
      check.Warn(where + ": the name holds control characters, which the bulletin shows as blanks");
    if (StatusText(door.Status) == nullptr)
      check.Warn(where + ": status " + std::to_string(door.Status) +
                 " has no text, so the row shows none; set a status from " + kStatuses[0].name + " to " +
                 kStatuses[kStatusCount - 1].name);
  }
  ColumnTotals totals = TotalsOf(*table);
  const char* columns[3] = {"cost", "pledged", "paid"};
  const uint32_t sums[3] = {totals.Cost, totals.Pledged, totals.Paid};
  for (int i = 0; i < 3; ++i)
    if (TotalInThousands(sums[i])) {
      std::string field = StringOf(AmountField(sums[i]));
      field.erase(0, field.find_first_not_of(' '));
      check.Warn("the " + std::string(columns[i]) + " column sums to $" + std::to_string(sums[i]) +
                 ", which the totals line shows in thousands: " + field);
    }
}

// The mode bits of a FileOwnership's "0644".
unsigned ModeBits(const FileOwnership& own) {
  return static_cast<unsigned>(std::strtoul(own.mode.c_str(), nullptr, 8));
}

// The base name of a drive file's path, as a command run in the drive's
// directory names it.
std::string NameIn(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A drive is edited by the owner of its directory, by root's nightly job and,
// where the directory is group-writable (a board that runs doors as its own
// user in the sysop's group), by the members of its group. Whichever of them
// runs check is told what the others will meet: a ledger or a lock file that
// one of them cannot write (made by another user without the group's write
// bit, or by root), and QVL.CTL or QVL.DAT that a sticky directory lets only
// their owner replace. On a host that does not tell (Windows), nothing.
void CheckTheOthersEdits(Checker& check, const DriveFiles& files) {
  std::string dir = files.dir.empty() ? std::string(".") : files.dir;
  OtherWriters writers = OtherWritersOf(dir);
  FileOwnership drive = OwnershipOf(dir);
  if (!writers.known || !drive.known) return;
  std::string members = "the members of group " + writers.groupName;
  struct InPlace {
    const std::string& path;
    const char* meets;  // what they cannot do
  } inPlace[] = {
      {files.ledger, "add a line to it, so their pledges with --from and the door's pledges fail"},
      {files.lock, "take the drive's lock in it, so every edit of theirs and the door's pledges fail"},
  };
  for (const InPlace& file : inPlace) {
    if (!FactsOf(file.path).regular || IsSymbolicLink(file.path)) continue;
    FileOwnership own = OwnershipOf(file.path);
    if (!own.known) continue;
    unsigned mode = ModeBits(own);
    bool everyone = (mode & 02) != 0;
    bool group = everyone || ((mode & 020) != 0 && own.group == drive.group);
    // Root writes any file.
    bool owner = drive.owner == "root" || (own.owner == drive.owner ? (mode & 0200) != 0 : group);
    bool members_ = !writers.group || group;
    if (owner && members_) continue;
    std::string who = !owner && !members_ ? drive.owner + ", who owns the drive's directory, and " + members
                      : !owner            ? drive.owner + ", who owns the drive's directory,"
                                          : members;
    std::string name = NameIn(file.path);
    std::string fix =
        !writers.group ? "`chown " + drive.owner + " " + name + "` (as root)"
        : own.owner == drive.owner
            ? "`chgrp " + writers.groupName + " " + name + " && chmod g+w " + name + "`"
            : "`chown " + drive.owner + ":" + writers.groupName + " " + name + " && chmod ug+w " + name + "` (as root)";
    check.Warn(file.path + " belongs to " + own.owner + " (group " + own.group + ", mode " + own.mode + "): " + who +
               " cannot " + file.meets + "; " + fix + " in the drive's directory");
  }
  if (!writers.group || !writers.sticky) return;
  for (const std::string& path : {files.control, files.doors}) {
    if (!FactsOf(path).regular) continue;
    FileOwnership own = OwnershipOf(path);
    if (!own.known) continue;
    check.Warn(dir + " has the sticky bit, so only " + own.owner + " and root may replace " + path + ", which " +
               own.owner + " owns: " + members + " cannot edit it, nor pledge through the door; `chmod -t " + dir +
               "`");
  }
}

// Root's edits in a directory that other users can write: who they are, and
// what that lets them do.
void CheckWhoElseWrites(Checker& check, const DriveFiles& files) {
  std::string dir = files.dir.empty() ? std::string(".") : files.dir;
  OtherWriters writers = OtherWritersOf(dir);
  FileOwnership drive = OwnershipOf(dir);
  if (!writers.known || !drive.known || drive.me != "root") return;
  std::vector<std::string> who;
  if (drive.owner != "root" && (ModeBits(drive) & 0200) != 0) who.push_back(drive.owner + " (its owner)");
  if (writers.group) who.push_back("the members of group " + writers.groupName);
  if (writers.everyone) who.push_back("every user");
  if (who.empty()) return;
  std::string list;
  for (size_t i = 0; i < who.size(); ++i) list += (i == 0 ? "" : i + 1 == who.size() ? " and " : ", ") + who[i];
  check.Warn(dir + " can be written by " + list + ", besides root: they can put names of their own there (a " +
             "symbolic link, a journal, a file named like a temporary); root's edits act on no name they plant " +
             "(they follow no link to QVL.CTL, QVL.DAT or the ledger, and take no name from the journal)");
}

}  // namespace

std::vector<Problem> CheckDrive(const std::string& dir, bool sizes) {
  Checker check;
  DriveFiles files;
  Status located = LocateDrive(dir, files);
  if (!located.ok()) {
    check.Stop(located.message);
    return check.problems;
  }
  for (const Leftover& leftover : LeftoversOf(files)) {
    if (leftover.stopsTheRun) {
      check.Stop(leftover.text);
    } else {
      check.Warn(leftover.text);
    }
  }
  // A lock file that is no plain file locks nothing: every edit refuses it.
  PathFacts lockFacts = FactsOf(files.lock);
  if (PathExists(files.lock) && !lockFacts.exists)
    check.Stop(files.lock + " is a symbolic link that leads nowhere: every edit and the door's pledge refuse it, " +
               "rather than make the file it names; remove the link");
  else if (PathExists(files.lock) && !lockFacts.regular)
    check.Stop(files.lock + " is not a regular file: " + StopsWith(kDosAccessDenied) +
               ", and every edit and the door's pledge refuse it; move it away (an edit makes a new one)");
  // quovalen reads through a link; every edit refuses one.
  for (const std::string& path : {files.control, files.doors})
    if (!EditRefusal(files, path).ok() && IsSymbolicLink(path))
      check.Warn(EditRefusal(files, path).message + " (quovalen reads through it; every edit and the door's pledge " +
                 "refuse it)");
  // Neither file: no drive at all, said once, with the command that makes one here.
  if (!PathExists(files.control) && !PathExists(files.doors) &&
      ProbeInputOpen(dir.c_str(), TextOf("QVL.CTL")).dosError == kDosFileNotFound) {
    check.Stop(std::string("there is no drive ") + (dir.empty() || dir == "." ? "here" : "in " + dir) +
               ": QVL.CTL and QVL.DAT are both missing: " + StopsWith(kDosFileNotFound) + "; " + StarterDriveFix(dir));
    return check.problems;
  }
  std::string controlBytes, doorBytes;
  uint64_t controlSize = 0, doorSize = 0;
  bool haveControl = CheckInput(check, dir, "QVL.CTL", files.control, kControlRecordSize, controlBytes, controlSize);
  bool haveDoors = CheckInput(check, dir, "QVL.DAT", files.doors, kDoorFileReadSize, doorBytes, doorSize);
  const PathFacts inputs[2] = {FactsOf(files.control), FactsOf(files.doors)};
  const char* const inputNames[2] = {"QVL.CTL", "QVL.DAT"};

  if (haveControl && controlBytes.size() < static_cast<size_t>(kControlRecordSize)) {
    if (sizes)
      check.Stop(files.control + " is " + Counted(controlBytes.size(), "byte", "bytes") + ", less than its record of " +
                 std::to_string(kControlRecordSize) + ": " + StopsWith(kDosReadPastEnd) +
                 "; rebuild it with qvltool build");
    haveControl = false;
  }
  if (haveControl) {
    ControlRecord control;
    DecodeControl(reinterpret_cast<const unsigned char*>(controlBytes.data()), control);
    NormaliseControl(control);
    Bulletin colour{"colour_file", control.ColourFileName, "", false, {}};
    Bulletin plain{"plain_file", control.PlainFileName, "", false, {}};
    size_t before = check.problems.size();
    CheckBulletin(check, dir, control, colour, inputs, inputNames);
    CheckBulletin(check, dir, control, plain, inputs, inputNames);
    // By name (case-blind: the second create finds the file the first one
    // made), or on the disk, by a link.
    bool sameFile = BulletinsShareAFile(control) ||
                    (!colour.host.empty() && !colour.nullDevice && SameFile(colour.facts, plain.facts));
    if (sameFile && check.problems.size() == before) check.Stop(kBulletinsShareAFile);
    const Bulletin* const bulletins[2] = {&colour, &plain};
    CheckBulletinLinks(check, bulletins);
  }
  if (haveDoors) CheckDoors(check, files.doors, doorBytes, doorSize, sizes);
  CheckTheOthersEdits(check, files);
  CheckWhoElseWrites(check, files);
  return check.problems;
}

Outcome Check(const std::string& dir) {
  std::vector<Problem> problems = CheckDrive(dir);
  int stops = 0;
  for (const Problem& problem : problems) {
    std::cout << (problem.stopsTheRun ? "error: " : "warning: ") << problem.text << "\n";
    // Warnings are printed but not counted, so a drive with warnings alone ends as a success.
    stops += problem.stopsTheRun ? 1 : 0;
  }
  if (stops > 0) {
    std::cout << "quovalen would stop or do harm in " << dir << ": " << stops << " problem" << (stops > 1 ? "s" : "")
              << " to mend first\n";
    return Reported(kBadInput);
  }
  std::cout << "quovalen would go through in " << dir << "\n";
  return Going();
}

Run DefineCheck(CLI::App& c, DriveArguments& drive) {
  DirArgument(c, drive.dir);
  // `check` looks at the drive itself, as the run would find it.
  return {DirectoryGiven(drive), {}, [&drive](DriveAtHand&) { return Check(drive.dir); }};
}
