/*
 * Finds the host paths of the drive's two files through the DOS path lookup, and words its error
 * codes for messages.
 */
#include "qvltool/drive_files.h"

#include "platform/dos_path.h"

std::string DosErrorMeaning(int code) {
  switch (code) {
    case 3:
      return "path not found";
    case 4:
      return "no file descriptor left";
    case 5:
      return "access denied (a directory that cannot be listed, or a file quovalen refuses)";
    case 152:
      return "a DOS device, not attached here";
    case 161:
      return "read fault";
    default:
      return "error " + std::to_string(code);
  }
}

// `error` is written on failure and not cleared on success, so callers pass it in empty and test
// it afterwards.
std::string MapInDrive(const std::string& dir, const std::string& dosPath, std::string& error) {
  HostPath host;
  int code = MapDosPathIn(dir.c_str(), TextOfBytes(dosPath.data(), static_cast<int>(dosPath.size())), host);
  if (code != 0) {
    error = dir + ": cannot look up " + dosPath + ": " + DosErrorMeaning(code);
    return "";
  }
  return std::string(host.path, static_cast<size_t>(host.len));
}

std::string LocateDrive(const std::string& dir, DriveFiles& files) {
  std::string error;
  files.control = MapInDrive(dir, "QVL.CTL", error);
  // Skipped after a failure, which leaves files.doors as it was and keeps the first error.
  if (error.empty()) files.doors = MapInDrive(dir, "QVL.DAT", error);
  return error;
}
