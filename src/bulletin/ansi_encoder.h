// The ANSI encoder: turns a request for an attribute, a foreground and a
// background into one Select Graphic Rendition sequence that puts out only
// what is not already in force.
#pragma once

#include <cstdint>

#include "text/text.h"

// Attribute requests; a colour number plus AttrBold, AttrBlink or AttrBoldBlink
// asks for both at once.
constexpr int AttrNormal = 50;
constexpr int AttrBold = 51;
constexpr int AttrBlink = 128;
constexpr int AttrBoldBlink = 179;
constexpr int NoChange = 100;
constexpr int StateUnset = 255;

// Colour numbers of the PC text palette that have a parameter.
constexpr int ColourBlack = 0;
constexpr int ColourBlue = 1;
constexpr int ColourGreen = 2;
constexpr int ColourCyan = 3;
constexpr int ColourRed = 4;
constexpr int ColourMagenta = 5;
constexpr int ColourYellow = 14;
constexpr int ColourWhite = 15;

// What the encoder last put out, and the master switch. One for the whole run.
struct AnsiEncoder {
  int16_t CurrentAttribute;
  int16_t CurrentForeground;
  int16_t CurrentBackground;
  uint8_t ColourOutput;  // 0 is off, anything else on
};

// Nothing put out yet (all three 255), colour output on.
void InitAnsiEncoder(AnsiEncoder& encoder);

// AnsiCode with colour output on.
Text AnsiCodeInForce(AnsiEncoder& encoder, int attributeAndForeground, int background);

// The escape sequence for the request, or empty text when nothing in it
// differs from what is in force or colour output is off. At most 12 characters.
// While colour output is off no state word is read or changed.
inline Text AnsiCode(AnsiEncoder& encoder, int attributeAndForeground, int background) {
  if (encoder.ColourOutput == 0) {
    Text empty;
    return empty;
  }
  return AnsiCodeInForce(encoder, attributeAndForeground, background);
}
