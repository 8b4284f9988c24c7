#include "data/control_file.h"

#include <cstring>

#include "data/coding.h"
#include "platform/check.h"

void DecodeControl(const unsigned char* bytes, ControlRecord& control) {
#pragma GCC unroll 16
  for (const ControlTextField& f : kControlTextFields)
    DecodeCounted(bytes + f.offset, f.width, control.*f.field);
  std::memcpy(control.Bytes103, bytes + 103, sizeof control.Bytes103);
  control.Byte202 = bytes[202];
  std::memcpy(control.Bytes270, bytes + 270, sizeof control.Bytes270);
}

void EncodeControl(const ControlRecord& control, unsigned char* bytes) {
  for (const ControlTextField& f : kControlTextFields)
    EncodeCounted(bytes + f.offset, f.width, control.*f.field);
  std::memcpy(bytes + 103, control.Bytes103, sizeof control.Bytes103);
  bytes[202] = control.Byte202;
  std::memcpy(bytes + 270, control.Bytes270, sizeof control.Bytes270);
}

void NormaliseControl(ControlRecord& control) {
#pragma GCC unroll 16
  for (const ControlTextField& f : kControlTextFields)
    PadRightInPlace(control.*f.field, f.width, kBlank);
}

void LoadControl(const Text& name, HostFile& file, ControlRecord& control) {
  CheckIo(CheckSite::ControlOpen, OpenInputFile(name, file));
  unsigned char record[kControlRecordSize];
  CheckIo(CheckSite::ControlRead, ReadRecord(file, record, kControlRecordSize));
  DecodeControl(record, control);
  NormaliseControl(control);
}
