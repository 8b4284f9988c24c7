// Any bytes as the control file: the record normalises to its widths, and the
// paths and console lines made from it are safe to use and to show.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "data/control_file.h"
#include "drive/run_files.h"
#include "fuzz_checks.h"
#include "platform/console.h"
#include "platform/dos_path.h"
#include "quovalen/run.h"

// Copies the input into one zero-filled record, cutting it off or leaving zeros after it, then
// decodes and normalises that record and compares the result with the raw bytes. Both bulletin
// names are then joined to their path, mapped to a host path and formatted as a console line. A
// failed Require aborts, so each later check can rely on the ones before it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  unsigned char record[kControlRecordSize] = {};
  std::memcpy(record, data, size < sizeof record ? size : sizeof record);
  static ControlRecord control;
  // The record is static and outlives a call, so it is reset here to keep one input's text out of
  // the next.
  control = ControlRecord{};
  DecodeControl(record, control);
  NormaliseControl(control);

  for (const ControlField& f : kControlFields) {
    if (f.kind != FieldKind::CountedText) continue;
    const Text& field = control.*f.text;
    Require(field.len == f.width, "field not at its width");
    // The byte at the field's offset is its stored length, which can claim more than the field
    // holds, so it is capped at the width; the text itself starts one byte later.
    int kept = record[f.offset] < f.width ? record[f.offset] : f.width;
    Require(std::memcmp(field.ch, record + f.offset + 1, static_cast<size_t>(kept)) == 0, "stored text changed");
    for (int i = kept; i < f.width; ++i) Require(field.ch[i] == ' ', "fill is not blank");
  }
  Require(control.Bytes103.len == 6 && std::memcmp(control.Bytes103.ch, record + 103, 6) == 0 &&
              control.Byte202.len == 1 && control.Byte202.ch[0] == record[202] && control.Bytes270.len == 3 &&
              std::memcmp(control.Bytes270.ch, record + 270, 3) == 0,
          "other bytes changed");

  for (const Text* name : {&control.ColourFileName, &control.PlainFileName}) {
    Text path = BulletinPath(control, *name);
    Require(path.len == 53, "bulletin path not 53 characters");
    HostPath host;
    int code = MapDosPath(path, host);
    // 3 for a name DOS cannot have, 152 for a DOS device other than NUL.
    Require(code == 0 || code == 3 || code == 152, "mapping gave another error");
    if (code == 0) {
      Require(static_cast<int>(std::strlen(host.path)) == host.len, "host path has a NUL inside");
      for (int i = 0; i < host.len; ++i)
        Require(static_cast<unsigned char>(host.path[i]) >= 0x20, "control byte in host path");
    }
    char shown[255 * 3 + 2];
    int n = FormatConsoleLine(ConsoleLine(control, *name), shown);
    // The last two bytes are the line end, the one place where control bytes may stand, so the
    // loop stops before them.
    for (int i = 0; i < n - 2; ++i) {
      unsigned char c = static_cast<unsigned char>(shown[i]);
      Require(c >= 0x20 && c != 0x7F, "raw control byte on the console");
    }
  }
  return 0;
}
