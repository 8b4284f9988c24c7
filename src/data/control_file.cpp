#include "data/control_file.h"

void DecodeControl(const unsigned char* bytes, ControlRecord& control) { DecodeFields(bytes, kControlFields, control); }

void EncodeControl(const ControlRecord& control, unsigned char* bytes) { EncodeFields(control, kControlFields, bytes); }

void NormaliseControl(ControlRecord& control) { PadTextFields(kControlFields, control); }
