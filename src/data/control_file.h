// The control file QVL.CTL: one record of 486 bytes that names where the
// bulletins go and what they are called.
#pragma once

#include <cstdint>

#include "platform/host_file.h"
#include "text/text.h"

constexpr int kControlRecordSize = 486;

// The control record in memory. The fields named FieldNNN (by their offset) are
// carried along but mean nothing to this program.
struct ControlRecord {
  Text Field0;     // width 6
  Text Field7;     // width 12
  Text Field20;    // width 20
  Text Field41;    // width 20
  Text Field62;    // width 40
  unsigned char Bytes103[6];
  Text BulletinDir;     // width 40: the directory of both bulletins
  Text ColourFileName;  // width 12
  Text PlainFileName;   // width 12
  Text Field176;   // width 12
  Text Field189;   // width 12
  unsigned char Byte202;
  Text Field203;   // width 40
  Text Field244;   // width 12
  Text Field257;   // width 12
  unsigned char Bytes270[3];
  Text Field273;   // width 70
  Text Field344;   // width 70
  Text Field415;   // width 70
};

// Where each counted string of the record lies.
struct ControlTextField {
  Text ControlRecord::*field;
  int offset;
  int width;
};

inline constexpr ControlTextField kControlTextFields[16] = {
    {&ControlRecord::Field0, 0, 6},          {&ControlRecord::Field7, 7, 12},
    {&ControlRecord::Field20, 20, 20},       {&ControlRecord::Field41, 41, 20},
    {&ControlRecord::Field62, 62, 40},       {&ControlRecord::BulletinDir, 109, 40},
    {&ControlRecord::ColourFileName, 150, 12}, {&ControlRecord::PlainFileName, 163, 12},
    {&ControlRecord::Field176, 176, 12},     {&ControlRecord::Field189, 189, 12},
    {&ControlRecord::Field203, 203, 40},     {&ControlRecord::Field244, 244, 12},
    {&ControlRecord::Field257, 257, 12},     {&ControlRecord::Field273, 273, 70},
    {&ControlRecord::Field344, 344, 70},     {&ControlRecord::Field415, 415, 70},
};

void DecodeControl(const unsigned char* bytes, ControlRecord& control);
void EncodeControl(const ControlRecord& control, unsigned char* bytes);

// Pads every text field with blanks to its width; the other bytes stay as read.
void NormaliseControl(ControlRecord& control);

// Opens the control file `file` names, reads its first record into `control`
// and normalises it; the caller closes the file. A failure stops the run.
void LoadControl(const Text& name, HostFile& file, ControlRecord& control);
