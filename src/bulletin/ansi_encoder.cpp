#include "bulletin/ansi_encoder.h"

namespace {

// The parameters of the colours that have one, by colour number; the other
// numbers have none.
struct ColourParameters {
  char foreground[2];
  char background[2];
  bool has;
};

constexpr ColourParameters MakeParameter(char digit) { return {{'3', digit}, {'4', digit}, true}; }

constexpr ColourParameters kColours[16] = {
    // clang-format off
    MakeParameter('0'), MakeParameter('4'), MakeParameter('2'), MakeParameter('6'),  // black blue green cyan
    MakeParameter('1'), MakeParameter('5'), {},  {},                                 // red magenta
    {}, {}, {}, {}, {}, {},
    MakeParameter('3'), MakeParameter('7'),                                          // yellow white
    // clang-format on
};

bool HasParameter(int colour) { return colour >= 0 && colour < 16 && kColours[colour].has; }

// What a first argument asks for: an attribute request and a foreground
// colour, each or both possibly absent (-1). The attribute requests alone come
// first, so 51, 128 and 179 never carry a colour and black goes only alone.
struct FirstArgument {
  int16_t attribute = -1;
  int16_t foreground = -1;
};

constexpr bool Combines(int colour) { return (colour >= 1 && colour <= 5) || colour == 14 || colour == 15; }

struct FirstArgumentTable {
  FirstArgument entry[256];
};

constexpr FirstArgumentTable MakeFirstArgumentTable() {
  FirstArgumentTable table{};
  for (int code = 0; code < 256; ++code) {
    FirstArgument& e = table.entry[code];
    if (code == AttrNormal || code == AttrBold || code == AttrBlink || code == AttrBoldBlink) {
      e.attribute = static_cast<int16_t>(code);
    } else if (Combines(code) || code == ColourBlack) {
      e.foreground = static_cast<int16_t>(code);
    } else {
      constexpr int kRequests[] = {AttrBold, AttrBlink, AttrBoldBlink};
      for (int request : kRequests) {
        if (code > request && Combines(code - request)) {
          e.attribute = static_cast<int16_t>(request);
          e.foreground = static_cast<int16_t>(code - request);
        }
      }
    }
  }
  return table;
}

constexpr FirstArgumentTable kFirstArguments = MakeFirstArgumentTable();

void Put(Text& text, char c) { text.ch[text.len++] = static_cast<unsigned char>(c); }

// Puts ";" first when a part is already there.
void Separate(Text& text, int prefixLength) {
  if (text.len > prefixLength) Put(text, ';');
}

// Bold and blink only accumulate; AttrNormal ("0") is the one way to drop
// them, and it forgets both colours so that the next ones are put out.
void AttributePart(AnsiEncoder& encoder, int request, Text& out) {
  int current = encoder.CurrentAttribute;
  if (request == AttrNormal) {
    if (current == AttrNormal) return;
    encoder.CurrentAttribute = AttrNormal;
    encoder.CurrentForeground = StateUnset;
    encoder.CurrentBackground = StateUnset;
    Put(out, '0');
    return;
  }
  bool boldOn = current == AttrBold || current == AttrBoldBlink;
  bool blinkOn = current == AttrBlink || current == AttrBoldBlink;
  bool addBold = (request == AttrBold || request == AttrBoldBlink) && !boldOn;
  bool addBlink = (request == AttrBlink || request == AttrBoldBlink) && !blinkOn;
  if (!addBold && !addBlink) return;
  boldOn = boldOn || addBold;
  blinkOn = blinkOn || addBlink;
  encoder.CurrentAttribute = static_cast<int16_t>(boldOn && blinkOn ? AttrBoldBlink : (boldOn ? AttrBold : AttrBlink));
  if (addBold) Put(out, '1');
  if (addBold && addBlink) Put(out, ';');
  if (addBlink) Put(out, '5');
}

void ColourPart(int16_t& current, int colour, const char (&parameter)[2], Text& out, int prefixLength) {
  if (colour == current) return;
  current = static_cast<int16_t>(colour);
  Separate(out, prefixLength);
  Put(out, parameter[0]);
  Put(out, parameter[1]);
}

}  // namespace

void InitAnsiEncoder(AnsiEncoder& encoder) {
  encoder.CurrentAttribute = StateUnset;
  encoder.CurrentForeground = StateUnset;
  encoder.CurrentBackground = StateUnset;
  encoder.ColourOutput = 1;
}

Text AnsiCodeInForce(AnsiEncoder& encoder, int attributeAndForeground, int background) {
  Text result;

  // The parts go straight after the prefix; an empty result drops it again.
  constexpr int kPrefix = 2;
  result.len = kPrefix;
  result.ch[0] = 0x1B;
  result.ch[1] = '[';
  if (attributeAndForeground >= 0 && attributeAndForeground < 256) {
    const FirstArgument& first = kFirstArguments.entry[attributeAndForeground];
    if (first.attribute >= 0) AttributePart(encoder, first.attribute, result);
    if (first.foreground >= 0)
      ColourPart(encoder.CurrentForeground, first.foreground, kColours[first.foreground].foreground, result, kPrefix);
  }
  if (HasParameter(background))
    ColourPart(encoder.CurrentBackground, background, kColours[background].background, result, kPrefix);

  if (result.len == kPrefix) {
    result.len = 0;
    return result;
  }
  Put(result, 'm');
  return result;
}
