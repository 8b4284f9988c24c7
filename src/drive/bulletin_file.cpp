#include "drive/bulletin_file.h"

#include "platform/dos_error.h"
#include "platform/host_primitives.h"

namespace {

// Looked at again for each bulletin, since the tools may have replaced an
// input in the meantime.
bool IsInput(const HostPath& input, const FileIdentity& id) {
  FileIdentity now;
  return input.len != 0 && HostIdentityOf(input, now) && now == id;
}

}  // namespace

int BulletinRefusal(const ExistingFile& file) {
  if (file.kind == FileKind::NullDevice) return 0;
  if (file.kind == FileKind::Other || file.readOnlyMark) return kDosAccessDenied;
  return 0;
}

int CreateBulletin(const RunInputs& inputs, const Text& dosPath, HostFile& file) noexcept {
  OpenedFile opened;
  if (int code = OpenForWriting(dosPath, file, opened, BulletinRefusal)) return code;
  // Nothing is truncated before it is known that this file may be rewritten;
  // a refused file is let go of by its owner, as it was found.
  if (opened.onDisk && (IsInput(inputs.control, opened.identity) || IsInput(inputs.doors, opened.identity)))
    return kDosAccessDenied;
  if (opened.onDisk && !opened.empty) {
    if (int code = TruncateFile(file)) return code;
  }
  // "created." only for a bulletin that is on the disk.
  file.sync = opened.onDisk;
  return 0;
}
