#include "drive/drive_replace.h"

#include <vector>

#include "data/journal.h"
#include "drive/drive_names.h"
#include "platform/file_writers.h"

namespace {

// Every file operation of the replace and its repair goes through these, each
// on one name in the drive's directory and never on a path read from a file.

// The host path of `name` in the drive's directory, as LocateDrive makes the
// lock's and the journal's.
std::string In(const DriveFiles& files, const std::string& name) {
  return files.dir.empty() || files.dir == "." ? name : JoinPath(files.dir, name);
}

// The name `path` (a path of DriveFiles) has in the drive's directory.
std::string NameOf(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool ThereIn(const DriveFiles& files, const std::string& name) { return FactsOf(*files.directory, name).named; }

bool LinkIn(const DriveFiles& files, const std::string& name) { return FactsOf(*files.directory, name).symlink; }

FileWriters WritersIn(const DriveFiles& files, const std::string& name) { return WritersOf(In(files, name)); }

PathFacts FactsIn(const DriveFiles& files, const std::string& name) { return FactsOf(*files.directory, name); }

// At most `limit` bytes of a plain file of one name (a link, a second name, a
// FIFO or a device refused), and its whole size.
Status ReadIn(const DriveFiles& files, const std::string& name, size_t limit, std::string& bytes, uint64_t& size) {
  return ReadFileRange(*files.directory, name, 0, limit, Names::OwnOnly, bytes, size);
}

// A temporary `name`.xxxxxx made exclusively (a name no file had), holding
// `bytes`, flushed to the disk and closed.
Status MakeExclusive(const DriveFiles& files, const std::string& name, const std::string& bytes, PendingFile& made) {
  return PrepareFile(files.directory, name, bytes, made);
}

// A temporary that no replace took, removed.
void DropMade(const PendingFile& made) { DiscardFile(made); }

// A temporary made here renamed over the name `to`.
Status RenameMadeIn(const DriveFiles& files, const PendingFile& made, const std::string& to) {
  return RenameFile(*files.directory, made.tempName, to);
}

// A temporary made here renamed over the name it was made for, and the
// directory flushed; `replaced` says whether the rename was made.
Status PutMadeInPlace(const PendingFile& made, bool& replaced) { return CommitFile(made, replaced); }

// The name `from` renamed over a temporary made here (which is then gone).
Status RenameIn(const DriveFiles& files, const std::string& from, const PendingFile& to) {
  return RenameFile(*files.directory, from, to.tempName);
}

Status RemoveIn(const DriveFiles& files, const std::string& name) { return RemoveFile(*files.directory, name); }

Status FlushDirectory(const DriveFiles& files) { return SyncDirectory(*files.directory); }

// The rules of the replace, over those.

Status Adding(const Status& failed, const std::string& more) {
  return Failure(failed.message + more, failed.hostError);
}

// The files a journal replaces, by their names in the directory, with their new bytes.
struct NewFile {
  std::string name;
  const std::string* bytes;
};

std::vector<NewFile> FilesOf(const DriveFiles& files, const JournalContent& content) {
  std::vector<NewFile> wanted;
  if (content.hasControl) wanted.push_back({NameOf(files.control), &content.control});
  if (content.hasDoors) wanted.push_back({NameOf(files.doors), &content.doors});
  return wanted;
}

// A drive file the replace of both cannot replace, refused before anything
// is written: a symbolic link (the journal's replace is of the drive's own
// names, never of where a link points), or a name that is no file (a
// directory), which no rename would ever replace.
Status TargetRefusal(const DriveFiles& files, const std::vector<NewFile>& wanted) {
  for (const NewFile& file : wanted) {
    if (LinkIn(files, file.name))
      return Failure(In(files, file.name) + " is a symbolic link: both files of a drive are replaced together only " +
                     "as files of the drive's own directory, never where a link points; make it a file (copy the " +
                     "file it points to over the link), then edit again");
    PathFacts facts = FactsIn(files, file.name);
    if (facts.exists && !facts.regular)
      return Failure(In(files, file.name) + " is not a regular file (a directory, a FIFO or a device): move it " +
                     "away, then edit again");
    // An attribute that refuses the rename is met before the journal, not
    // after it, where it would leave the drive half replaced.
    if (Status refused = ReplaceRefusal(*files.directory, file.name); !refused.ok()) return refused;
  }
  return Done();
}

// Every temporary complete and on the disk, or none left.
Status MakeAll(const DriveFiles& files, const std::vector<NewFile>& wanted, std::vector<PendingFile>& made) {
  made.clear();
  for (const NewFile& file : wanted) {
    PendingFile one;
    Status status = MakeExclusive(files, file.name, *file.bytes, one);
    if (!status.ok()) {
      for (const PendingFile& m : made) DropMade(m);
      made.clear();
      return status;
    }
    made.push_back(one);
  }
  return Done();
}

// Who may write the journal, against who may write the files it replaces, in
// the manner of OpenSSH's StrictModes: a journal is followed only where its
// owner could have made the replace itself, and where nobody may write it who
// may not also write QVL.CTL and QVL.DAT. Empty when it may be followed (and
// where the host does not tell, on Windows).
std::string Distrust(const DriveFiles& files) {
  std::string journal = NameOf(files.journal);
  FileWriters writers = WritersIn(files, journal);
  if (!writers.known) return "";
  for (const std::string& path : {files.control, files.doors}) {
    FileWriters target = WritersIn(files, NameOf(path));
    if (!target.known) continue;
    if (!UserMayWrite(writers.owner, target))
      return "it belongs to " + writers.ownerName + ", who may not write " + NameOf(path) + " (owner " +
             target.ownerName + ", group " + target.groupName + ")";
    bool groupMay = target.everyoneWrites || (target.group == writers.group && target.groupWrites);
    if (writers.everyoneWrites && !target.everyoneWrites) return "every user may write it, and not " + NameOf(path);
    if (writers.groupWrites && !groupMay)
      return "the members of group " + writers.groupName + " may write it, and not " + NameOf(path);
  }
  return "";
}

std::string Refusal(const DriveFiles& files, const std::string& why) {
  return files.journal + " is refused: " + why + "; no edit follows it, and nothing is touched: if it is not " +
         "a journal of yours, remove it (`qvltool check` and `qvltool dump` show the drive as it is); until then no " +
         "edit goes ahead and quovalen does not run";
}

}  // namespace

std::string UntilThen(const std::string& next) {
  return "the next edit (`qvltool pledge`, `set`, `build`, or a door's pledge) " + next +
         " before it changes anything, and until then quovalen does not run";
}

JournalLook LookAtJournal(const DriveFiles& files) {
  (void)HoldDriveDirectory(files);  // else nothing is there to look at
  std::string journal = NameOf(files.journal);
  if (!ThereIn(files, journal)) return {};
  std::string bytes;
  uint64_t size = 0;
  Status read = ReadIn(files, journal, kJournalLimit, bytes, size);
  if (!read.ok())
    return {JournalFinding::Refused, read.message + "; until then no edit goes ahead and quovalen does not run", {}};
  std::string distrust = Distrust(files);
  if (!distrust.empty()) return {JournalFinding::Refused, Refusal(files, distrust), {}};
  JournalContent content;
  JournalForm form = size > bytes.size() ? JournalForm::BadSize : DecodeJournal(bytes, content);
  if (form == JournalForm::Whole)
    return {JournalFinding::Finish,
            files.journal + " holds a replace of " + NameOf(files.control) + " and " + NameOf(files.doors) +
                " that an edit was stopped in",
            content};
  std::string what = form == JournalForm::OtherFormat
                         ? " (if an older qvltool was stopped while it replaced both files, see that " +
                               NameOf(files.control) + " and " + NameOf(files.doors) +
                               " go together: `qvltool dump`, then `qvltool build --force`)"
                         : "";
  return {JournalFinding::SetAside,
          files.journal + " was never finished (" + JournalFormText(form) + "), so nothing was replaced by it" + what,
          {}};
}

Status RepairReplace(const DriveFiles& files, std::string& note) {
  note.clear();
  JournalLook look = LookAtJournal(files);
  std::string journal = NameOf(files.journal);
  switch (look.finding) {
    case JournalFinding::None:
      return Done();
    case JournalFinding::Refused:
      return Failure(look.text);
    case JournalFinding::SetAside: {
      // Under a name made new, so that no file is renamed over.
      PendingFile aside;
      Status status = MakeExclusive(files, kJournalSetAsideName, "", aside);
      if (status.ok()) {
        status = RenameIn(files, journal, aside);
        if (!status.ok()) DropMade(aside);
      }
      if (status.ok()) status = FlushDirectory(files);
      if (!status.ok())
        return Adding(status, "; " + look.text + ", and setting it aside failed: " + UntilThen("tries again"));
      note = look.text + ": it is set aside as " + JoinPath(files.dir.empty() ? "." : files.dir, aside.tempName) +
             ", which no edit reads; remove it once you have looked at it";
      return Done();
    }
    case JournalFinding::Finish:
      break;
  }
  // Both files made again from the bytes read once, whatever they are now.
  std::vector<NewFile> wanted = FilesOf(files, look.content);
  std::vector<PendingFile> made;
  Status status = TargetRefusal(files, wanted);
  if (status.ok()) status = MakeAll(files, wanted, made);
  size_t done = 0;
  while (status.ok() && done < made.size()) {
    status = RenameMadeIn(files, made[done], wanted[done].name);
    if (status.ok()) ++done;
  }
  for (size_t i = done; i < made.size(); ++i) DropMade(made[i]);
  if (status.ok()) status = FlushDirectory(files);
  if (!status.ok())
    return Adding(status, "; " + look.text + ", and finishing it failed: the journal is kept, and nothing was " +
                              "changed that it does not make again; " + UntilThen("tries again"));
  status = RemoveIn(files, journal);
  if (!status.ok())
    return Adding(status, "; " + NameOf(files.control) + " and " + NameOf(files.doors) + " are made from " +
                              files.journal + ", which stays: " + UntilThen("removes it"));
  (void)FlushDirectory(files);  // a journal back after a power cut makes the same files again
  return Done();
}

Status ReplaceDriveFiles(const DriveFiles& files, const std::string* control, const std::string* doors,
                         EditState& state) {
  state = EditState::Unchanged;
  if (Status held = HoldDriveDirectory(files); !held.ok()) return held;
  if (control == nullptr || doors == nullptr) {
    // One file: a temporary of its own renamed over it, never through a link.
    const std::string& path = control != nullptr ? files.control : files.doors;
    PendingFile file;
    Status status = EditRefusal(files, path);
    if (status.ok()) status = MakeExclusive(files, NameOf(path), control != nullptr ? *control : *doors, file);
    if (!status.ok()) return status;
    bool replaced = false;
    status = CommitFile(file, replaced);
    state = replaced ? EditState::Made : EditState::Unchanged;
    return status;
  }
  JournalContent content{true, true, *control, *doors};
  if (!FitsJournal(content))
    return Failure(files.dir + ": the new " + NameOf(files.control) + " and " + NameOf(files.doors) +
                   " are larger than one control record and 50 door records; nothing was changed");
  std::vector<NewFile> wanted = FilesOf(files, content);
  Status status = TargetRefusal(files, wanted);
  std::vector<PendingFile> made;
  if (status.ok()) status = MakeAll(files, wanted, made);
  if (!status.ok()) return status;
  auto dropAll = [&made](size_t from) {
    for (size_t i = from; i < made.size(); ++i) DropMade(made[i]);
  };
  // Nothing is replaced, and the journal goes again: left, it would stop
  // tonight's run and make the new pair at the next edit.
  auto takeBack = [&](Status failed) {
    dropAll(0);
    if (!ThereIn(files, NameOf(files.journal))) return failed;
    Status removed = RemoveIn(files, NameOf(files.journal));
    if (removed.ok()) {
      (void)FlushDirectory(files);
      return failed;
    }
    state = EditState::Made;
    return Adding(failed, "; nothing is replaced yet, but " + removed.message + ": " +
                              UntilThen("makes the replace from " + files.journal));
  };
  // The commit point: the journal, with both new files, on the disk.
  PendingFile journal;
  status = MakeExclusive(files, NameOf(files.journal), EncodeJournal(content), journal);
  if (!status.ok()) {
    dropAll(0);
    return status;
  }
  bool placed = false;
  status = PutMadeInPlace(journal, placed);
  if (!status.ok()) return takeBack(status);
  status = RenameMadeIn(files, made[0], wanted[0].name);
  if (!status.ok()) return takeBack(status);
  state = EditState::Made;
  status = RenameMadeIn(files, made[1], wanted[1].name);
  if (!status.ok()) {
    dropAll(1);
    return Adding(status, "; " + NameOf(files.control) + " is the new one, " + NameOf(files.doors) +
                              " still the old: the replace is kept in " + files.journal + ", and " +
                              UntilThen("finishes it"));
  }
  status = FlushDirectory(files);
  if (!status.ok())
    return Adding(status, "; the replace is kept in " + files.journal +
                              " until it is on the disk: " + UntilThen("makes it again"));
  status = RemoveIn(files, NameOf(files.journal));
  if (!status.ok()) return Adding(status, " (the next edit removes it; until then quovalen does not run)");
  (void)FlushDirectory(files);  // a journal back after a power cut makes the same files again
  return Done();
}
