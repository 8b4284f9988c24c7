#include "bulletin/ansi_encoder.h"

namespace {

constexpr int kNone = -1;

// The parameter of a colour, or nullptr for a colour that has none.
const char* ColourParameter(int colour, bool background) {
  switch (colour) {
    case ColourBlack: return background ? "40" : "30";
    case ColourBlue: return background ? "44" : "34";
    case ColourGreen: return background ? "42" : "32";
    case ColourCyan: return background ? "46" : "36";
    case ColourRed: return background ? "41" : "31";
    case ColourMagenta: return background ? "45" : "35";
    case ColourYellow: return background ? "43" : "33";
    case ColourWhite: return background ? "47" : "37";
    default: return nullptr;
  }
}

bool CombinesWithAttribute(int colour) {
  return (colour >= ColourBlue && colour <= ColourMagenta) || colour == ColourYellow || colour == ColourWhite;
}

// Splits the first argument into an attribute request and a foreground colour.
// The attribute requests alone are tested first, so black goes only without one.
void DecodeFirst(int code, int& attribute, int& foreground) {
  attribute = kNone;
  foreground = kNone;
  if (code == AttrNormal || code == AttrBold || code == AttrBlink || code == AttrBoldBlink) {
    attribute = code;
  } else if (ColourParameter(code, false) != nullptr) {
    foreground = code;
  } else {
    constexpr int kRequests[] = {AttrBold, AttrBlink, AttrBoldBlink};
    for (int request : kRequests) {
      if (CombinesWithAttribute(code - request)) {
        attribute = request;
        foreground = code - request;
        return;
      }
    }
  }
}

void Forget(AnsiEncoder& encoder) {
  encoder.CurrentForeground = StateUnset;
  encoder.CurrentBackground = StateUnset;
}

// Bold and blink only accumulate; AttrNormal ("0") is the one way to drop them.
const char* AttributePart(AnsiEncoder& encoder, int request) {
  int current = encoder.CurrentAttribute;
  if (request == AttrNormal) {
    if (current == AttrNormal) return "";
    encoder.CurrentAttribute = AttrNormal;
    Forget(encoder);
    return "0";
  }
  bool boldOn = current == AttrBold || current == AttrBoldBlink;
  bool blinkOn = current == AttrBlink || current == AttrBoldBlink;
  bool wantBold = request == AttrBold || request == AttrBoldBlink;
  bool wantBlink = request == AttrBlink || request == AttrBoldBlink;
  bool addBold = wantBold && !boldOn;
  bool addBlink = wantBlink && !blinkOn;
  if (!addBold && !addBlink) return "";
  boldOn = boldOn || addBold;
  blinkOn = blinkOn || addBlink;
  encoder.CurrentAttribute = static_cast<int16_t>(boldOn && blinkOn ? AttrBoldBlink : (boldOn ? AttrBold : AttrBlink));
  if (addBold && addBlink) return "1;5";
  return addBold ? "1" : "5";
}

const char* ColourPart(int16_t& current, int colour, bool background) {
  const char* parameter = ColourParameter(colour, background);
  if (parameter == nullptr || colour == current) return "";
  current = static_cast<int16_t>(colour);
  return parameter;
}

void Append(Text& text, const char* piece) {
  while (*piece) text.ch[text.len++] = static_cast<unsigned char>(*piece++);
}

}  // namespace

void InitAnsiEncoder(AnsiEncoder& encoder) {
  encoder.CurrentAttribute = StateUnset;
  encoder.CurrentForeground = StateUnset;
  encoder.CurrentBackground = StateUnset;
  encoder.ColourOutput = 1;
}

Text AnsiCode(AnsiEncoder& encoder, int attributeAndForeground, int background) {
  Text result;
  if (encoder.ColourOutput == 0) return result;

  int attribute, foreground;
  DecodeFirst(attributeAndForeground, attribute, foreground);
  const char* parts[3] = {"", "", ""};
  if (attribute != kNone) parts[0] = AttributePart(encoder, attribute);
  if (foreground != kNone) parts[1] = ColourPart(encoder.CurrentForeground, foreground, false);
  if (ColourParameter(background, true) != nullptr) parts[2] = ColourPart(encoder.CurrentBackground, background, true);

  Append(result, "\x1b[");
  bool first = true;
  for (const char* part : parts) {
    if (*part == '\0') continue;
    if (!first) Append(result, ";");
    Append(result, part);
    first = false;
  }
  if (first) {
    result.len = 0;
    return result;
  }
  Append(result, "m");
  return result;
}
