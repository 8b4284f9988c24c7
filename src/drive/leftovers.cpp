#include "drive/leftovers.h"

#include "drive/drive_names.h"
#include "drive/drive_replace.h"
#include "drive/ledger_file.h"

namespace {

// A temporary of an edit: the file's name, a dot and six letters or digits.
bool IsTemporaryOf(const std::string& name, const std::string& file) {
  if (name.size() != file.size() + 7 || name.compare(0, file.size(), file) != 0 || name[file.size()] != '.')
    return false;
  for (size_t i = file.size() + 1; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  }
  return true;
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The temporaries beside the drive's file `path`, in the drive's directory
// (never where a link points).
std::vector<std::string> TemporariesBeside(const DriveFiles& files, const std::string& path) {
  std::vector<std::string> names, found;
  if (!files.directory->open() || !ListNames(*files.directory, names).ok()) return found;
  for (const std::string& name : names)
    if (IsTemporaryOf(name, NameIn(path))) found.push_back(JoinPath(ParentOf(path), name));
  return found;
}

}  // namespace

std::vector<Leftover> LeftoversOf(const DriveFiles& files) {
  std::vector<Leftover> found;
  // The journal, in the words of the repair that meets it.
  JournalLook journal = LookAtJournal(files);
  std::string what;
  switch (journal.finding) {
    case JournalFinding::None:
      break;
    case JournalFinding::Finish:
      what = journal.text + ": " + UntilThen("finishes it from the journal") +
             " (it stops with error 5 rather than read a mixed pair)";
      break;
    case JournalFinding::SetAside:
      what = journal.text + ": " + UntilThen("sets it aside as " + std::string(kJournalSetAsideName) + ".xxxxxx");
      break;
    case JournalFinding::Refused:
      what = journal.text;
      break;
  }
  if (journal.finding != JournalFinding::None) {
    if (PathExists(files.lock)) {
      found.push_back({true, what});
    } else {
      // The run looks for the journal only under the drive's lock, and a
      // drive without a lock file gives it none to take: it goes through.
      found.push_back({false, what + "; here, though, the drive has no " + BaseName(files.lock) +
                                  ", so quovalen takes no lock and goes through without looking at " +
                                  BaseName(files.journal) +
                                  (journal.finding == JournalFinding::Finish
                                       ? ": tonight's bulletins may be made of a mixed pair; run an edit first "
                                         "(`qvltool pledge`, `set`, `build`, or a door's pledge), which finishes the "
                                         "replace and makes the lock file"
                                       : "")});
    }
  }
  // A second name of QVL.CTL or QVL.DAT keeps the old file when an edit
  // replaces it; an older qvltool stopped in a replace of both left one.
  for (const std::string& path : {files.control, files.doors}) {
    PathFacts facts = FactsOf(path);
    if (facts.exists && facts.regular && facts.links > 1)
      found.push_back({false, path + " has " + std::to_string(facts.links) + " names (hard links): an edit " +
                                  "replaces it with a new file, and the other names keep the old one (an older " +
                                  "qvltool stopped while it replaced both files left such a name, " + BaseName(path) +
                                  " and six letters or digits, beside it)"});
  }
  // Temporaries a stopped edit left, and journals set aside: named, never removed.
  for (const std::string& path : {files.control, files.doors, files.journal})
    for (const std::string& temp : TemporariesBeside(files, path))
      found.push_back({false, temp + " is a temporary left by an edit that was stopped, or a file named like one: " +
                                  "no edit removes it; remove it unless it is a file of yours"});
  for (const std::string& aside :
       TemporariesBeside(files, files.dir.empty() || files.dir == "." ? std::string(kJournalSetAsideName)
                                                                      : JoinPath(files.dir, kJournalSetAsideName)))
    found.push_back({false, aside + " is a journal an edit set aside, one that was never finished (nothing was " +
                                "replaced by it): no edit reads it; remove it once you have looked at it"});
  // Pending entries and lines that are no entry, wherever they are: named,
  // a few at most, and left as they are.
  LedgerScan scan;
  unsigned long long pending = 0;
  scan.visit = [&](const LedgerEntry& entry) {
    if (entry.state == LedgerState::Pending && ++pending <= kNamedLedgerProblems)
      found.push_back({false, files.ledger + " holds an entry left pending by an edit that was stopped (slot " +
                                  std::to_string(entry.slot) + ", $" + std::to_string(entry.amount) +
                                  "): the next edit marks it applied or dropped, as QVL.DAT shows it"});
  };
  Status status = ScanLedgerFile(files.ledger, scan);
  if (!status.ok()) {
    found.push_back({false, status.message + " (every edit of the drive, and the door's pledge, refuses until it is)"});
    return found;
  }
  for (const std::string& problem : scan.problems)
    found.push_back({false, files.ledger + ": " + problem + "; it is not counted, and kept as it is"});
  // What SettleLedger does with it, in its words.
  if (scan.cutShort) found.push_back({false, files.ledger + ": " + kCutShortLine});
  return found;
}
