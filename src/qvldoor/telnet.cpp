/*
 * Turns received bytes into keys one at a time and doubles 0xFF on the way out. FilterInput keeps
 * its place in the TelnetFilter it is given, so a telnet sequence or a CR LF pair split between
 * two calls is read as if it came whole. One filter must therefore serve one connection, with its
 * bytes in order. What the telnet states let through goes to Key, which folds the line ends.
 */
#include "qvldoor/telnet.h"

namespace {

constexpr unsigned char kIac = 255, kSb = 250, kSe = 240, kWill = 251, kDont = 254;

enum State : uint8_t { Data, Command, Option, Sub, SubCommand };

void Key(TelnetFilter& filter, unsigned char byte, std::string& keys) {
  bool afterCr = filter.afterCr;
  // Set before either return, so that the flag speaks of the byte just before: CR NUL LF gives two
  // Enters, because the NUL clears it.
  filter.afterCr = byte == '\r';
  if (afterCr && byte == '\n') return;  // the rest of an Enter
  // No key: CR NUL is telnet's Enter, and boards and clients send NULs to
  // keep a quiet line open.
  if (byte == '\0') return;
  keys += byte == '\n' ? '\r' : static_cast<char>(byte);
}

}  // namespace

const char kTelnetGreeting[9] = {'\xFF', '\xFB', '\x01', '\xFF', '\xFB', '\x03', '\xFF', '\xFD', '\x03'};

void FilterInput(TelnetFilter& filter, const unsigned char* bytes, size_t count, std::string& keys) {
  for (size_t i = 0; i < count; ++i) {
    unsigned char b = bytes[i];
    if (!filter.telnet) {
      Key(filter, b, keys);
      continue;
    }
    switch (filter.state) {
      case Data:
        if (b == kIac) {
          filter.state = Command;
        } else {
          Key(filter, b, keys);
        }
        break;
      case Command:
        if (b == kIac) {
          Key(filter, b, keys);
          filter.state = Data;
        } else if (b == kSb) {
          filter.state = Sub;
        } else if (b >= kWill && b <= kDont) {
          filter.state = Option;
        } else {
          filter.state = Data;  // a command of one byte (NOP, AYT, GA, ...)
        }
        break;
      case Option:
        filter.state = Data;
        break;
      case Sub:
        if (b == kIac) filter.state = SubCommand;
        break;
      case SubCommand:
        // Anything but SE, a doubled IAC included, leads back into the subnegotiation: 255 255 240
        // stays inside it, 255 240 ends it.
        filter.state = b == kSe ? Data : Sub;
        break;
    }
  }
}

std::string EscapeOutput(const std::string& bytes, bool telnet) {
  if (!telnet || bytes.find('\xFF') == std::string::npos) return bytes;
  std::string out;
  out.reserve(bytes.size() + 8);
  for (char c : bytes) {
    out += c;
    if (c == '\xFF') out += c;
  }
  return out;
}
