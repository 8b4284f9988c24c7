/*
 * Decides whether the path given for a command's output would land on something a drive owns. The
 * drive in the output's own directory is checked first, against its five fixed files. Then each
 * listed directory, with the output's own added, has its control record read for the bulletin
 * paths it names. The first clash returns a failure naming the file, and no clash lets the command
 * go on.
 */
#include "qvltool/output_file.h"

#include <utility>

#include "data/control_file.h"
#include "drive/drive_files.h"
#include "drive/run_files.h"
#include "platform/tool_files.h"
#include "text/cp437_text.h"
#include "text/text_string.h"

namespace {

std::string BaseNameOf(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  // A path without a separator is its own name, and one ending in a separator gives an empty name.
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether `output` names the file at `path`: the same file, or (one not there
// yet) the same name, in any case, in the same directory.
bool SameOrSameName(const std::string& output, const std::string& path) {
  PathFacts out = FactsOf(output);
  if (SameFile(out, FactsOf(path))) return true;
  return EqualIgnoringAsciiCase(BaseNameOf(output), BaseNameOf(path)) &&
         SameFile(FactsOf(ParentOf(output)), FactsOf(ParentOf(path)));
}

// The drive's bulletins as quovalen makes them from its QVL.CTL: their TOML
// key and host path, those that map to a file.
std::vector<std::pair<std::string, std::string>> BulletinsOf(const DriveFiles& files) {
  std::vector<std::pair<std::string, std::string>> bulletins;
  std::string bytes;
  uint64_t size = 0;
  // A control file that cannot be read, or is shorter than one record, gives no bulletins rather
  // than an error. The size test also makes sure DecodeControl is handed a whole record.
  if (!ReadDriveFile(files.control, kControlRecordSize, bytes, size).ok() || bytes.size() < kControlRecordSize)
    return bulletins;
  ControlRecord control;
  DecodeControl(reinterpret_cast<const unsigned char*>(bytes.data()), control);
  NormaliseControl(control);
  for (const auto& [key, name] :
       {std::pair{"colour_file", control.ColourFileName}, std::pair{"plain_file", control.PlainFileName}}) {
    Text dosPath = BulletinPath(control, name);
    std::string host;
    // A name that does not map to a host path is left out, so the list can hold none, one or both.
    if (MapInDrive(files.dir, StringOf(dosPath), host).ok()) bulletins.emplace_back(key, host);
  }
  return bulletins;
}

}  // namespace

Outcome RefuseOutputOverDrive(const std::string& output, std::vector<std::string> dirs) {
  DriveFiles files;
  std::string dir = ParentOf(output);
  if (LocateDrive(dir, files).ok()) {
    PathFacts out = FactsOf(output);
    for (const std::string& path : {files.control, files.doors, files.lock, files.journal, files.ledger}) {
      std::string own = BaseNameOf(path);
      // The name alone is enough here, because these files belong to the output's own directory.
      // SameFile adds an output that reaches one of them under another name.
      if (EqualIgnoringAsciiCase(BaseNameOf(output), own) || SameFile(out, FactsOf(path)))
        return Fail(output + " is the drive's own " + own + ": write the output to a file of its own");
    }
  }
  dirs.push_back(dir);
  for (const std::string& drive : dirs) {
    // A directory without a control file names no bulletins, so it is passed over.
    if (!LocateDrive(drive, files).ok() || !PathExists(files.control)) continue;
    for (const auto& [key, path] : BulletinsOf(files))
      if (SameOrSameName(output, path))
        return Fail(output + " is the drive's own " + key + ", a bulletin: write the output to a file of its own");
  }
  return Going();
}
