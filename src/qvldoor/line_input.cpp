#include "qvldoor/line_input.h"

namespace {

enum State : uint8_t {
  Plain,
  AfterEscape,
  Intermediate,   // ESC and bytes 0x20 to 0x2F, until a final byte
  InCsi,          // parameters and intermediates, until a final byte
  AfterShift,     // SS2 or SS3: the one byte after it
  InString,       // a control string, until ST (or BEL)
  StringEscape,   // ESC inside a control string: ST when a backslash follows
  StringC2,       // 0xC2 inside a UTF-8 caller's control string: ST when 0x9C follows
  Utf8C2,         // 0xC2 from a UTF-8 caller: a C1 control or a character
  Utf8Character,  // the continuation bytes of a character past ASCII
};

constexpr unsigned char kEscape = 0x1B, kBell = 0x07, kCancel = 0x18, kSubstitute = 0x1A, kSt = 0x9C;

// A C1 control, 0x80 to 0x9F, from either form of it.
int Control(KeyReader& reader, unsigned char c1) {
  switch (c1) {
    case 0x9B:
      reader.state = InCsi;
      break;
    case 0x90:  // DCS
    case 0x98:  // SOS
    case 0x9D:  // OSC
    case 0x9E:  // PM
    case 0x9F:  // APC
      reader.state = InString;
      break;
    case 0x8E:  // SS2
    case 0x8F:  // SS3
      reader.state = AfterShift;
      break;
    default:
      reader.state = Plain;
  }
  return -1;
}

int Again(KeyReader& reader, unsigned char byte) {
  reader.state = Plain;
  return TakeKey(reader, byte);
}

}  // namespace

bool InSequence(const KeyReader& reader) { return reader.state != Plain; }

int TakeKey(KeyReader& reader, unsigned char byte) {
  switch (reader.state) {
    case AfterEscape:
      if (byte >= 0x40 && byte <= 0x5F) return Control(reader, static_cast<unsigned char>(byte + 0x40));
      if (byte >= 0x20 && byte <= 0x2F) {
        reader.state = Intermediate;
        return -1;
      }
      if (byte >= 0x30 && byte <= 0x7E) {
        reader.state = Plain;
        return -1;
      }
      return Again(reader, byte);
    case Intermediate:
      if (byte >= 0x20 && byte <= 0x2F) return -1;
      if (byte >= 0x30 && byte <= 0x7E) {
        reader.state = Plain;
        return -1;
      }
      return Again(reader, byte);
    case InCsi:
      if (byte >= 0x20 && byte <= 0x3F) return -1;
      if (byte >= 0x40 && byte <= 0x7E) {
        reader.state = Plain;
        return -1;
      }
      return Again(reader, byte);
    case AfterShift:
      if (byte >= 0x20 && byte <= 0x7E) {
        reader.state = Plain;
        return -1;
      }
      return Again(reader, byte);
    case InString:
      if (byte == kEscape) {
        reader.state = StringEscape;
      } else if (byte == kBell || byte == kCancel || byte == kSubstitute || (!reader.utf8 && byte == kSt)) {
        reader.state = Plain;
      } else if (reader.utf8 && byte == 0xC2) {
        reader.state = StringC2;
      }
      return -1;
    case StringEscape:
      if (byte == '\\') {
        reader.state = Plain;
        return -1;
      }
      reader.state = AfterEscape;
      return TakeKey(reader, byte);
    case StringC2:
      reader.state = InString;
      if (byte == kSt) {
        reader.state = Plain;
        return -1;
      }
      return TakeKey(reader, byte);
    case Utf8C2:
      if (byte >= 0x80 && byte <= 0x9F) return Control(reader, byte);
      if (byte >= 0xA0 && byte <= 0xBF) {
        reader.state = Plain;
        return -1;
      }
      return Again(reader, byte);
    case Utf8Character:
      if (byte >= 0x80 && byte <= 0xBF) {
        if (--reader.continuations == 0) reader.state = Plain;
        return -1;
      }
      return Again(reader, byte);
    default:
      break;
  }
  if (byte == kEscape) {
    reader.state = AfterEscape;
    return -1;
  }
  if (byte < 0x80) return byte;
  if (!reader.utf8) return byte <= 0x9F ? Control(reader, byte) : byte;
  if (byte == 0xC2) {
    reader.state = Utf8C2;
  } else if (byte >= 0xC3 && byte <= 0xF4) {
    reader.state = Utf8Character;
    reader.continuations = byte < 0xE0 ? 1 : byte < 0xF0 ? 2 : 3;
  }
  return -1;  // a stray continuation byte, or none that UTF-8 has
}

LineEvent FeedLine(LineInput& line, unsigned char byte, std::string& echo) {
  int key = TakeKey(line.keys, byte);
  if (key < 0) return LineEvent::Typing;
  if (key == '\r') {
    echo += "\r\n";
    return LineEvent::Entered;
  }
  if (key == 0x08 || key == 0x7F) {
    if (!line.text.empty()) {
      line.text.pop_back();
      echo += "\b \b";
    }
    return LineEvent::Typing;
  }
  bool wanted = line.digitsOnly ? key >= '0' && key <= '9' : key >= 0x20 && key <= 0x7E;
  if (wanted && line.text.size() < line.limit) {
    line.text += static_cast<char>(key);
    echo += static_cast<char>(key);
  }
  return LineEvent::Typing;
}
