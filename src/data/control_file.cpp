/*
 * Converts the control record between its stored bytes and memory by passing the kControlFields
 * table to the shared field routines.
 */
#include "data/control_file.h"

void DecodeControl(const unsigned char* bytes, ControlRecord& control, FieldSet set) {
  DecodeFields(bytes, kControlFields, control, set);
}

void EncodeControl(const ControlRecord& control, unsigned char* bytes) { EncodeFields(control, kControlFields, bytes); }

void NormaliseControl(ControlRecord& control, FieldSet set) { PadTextFields(kControlFields, control, set); }
