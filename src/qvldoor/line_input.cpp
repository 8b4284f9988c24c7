#include "qvldoor/line_input.h"

namespace {

enum State : uint8_t { Plain, AfterEscape, InCsi, AfterSs3 };

constexpr unsigned char kEscape = 0x1B;

}  // namespace

int TakeKey(KeyReader& reader, unsigned char byte) {
  switch (reader.state) {
    case AfterEscape:
      reader.state = byte == '[' ? InCsi : byte == 'O' ? AfterSs3 : Plain;
      return -1;
    case InCsi:
      if (byte >= 0x40 && byte <= 0x7E) reader.state = Plain;
      return -1;
    case AfterSs3:
      reader.state = Plain;
      return -1;
    default:
      if (byte == kEscape) {
        reader.state = AfterEscape;
        return -1;
      }
      return byte;
  }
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
