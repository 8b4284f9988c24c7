#include "qvldoor/telnet.h"

namespace {

constexpr unsigned char kIac = 255, kSb = 250, kSe = 240, kWill = 251, kWont = 252, kDo = 253, kDont = 254;
constexpr unsigned char kEcho = 1, kSuppressGoAhead = 3;

// The options the door takes: it echoes and sends no go-aheads itself, and
// the caller may leave out go-aheads.
bool DoorTakes(bool ourSide, unsigned char option) {
  return ourSide ? option == kEcho || option == kSuppressGoAhead : option == kSuppressGoAhead;
}

void Reply(TelnetFilter& filter, unsigned char verb, unsigned char option) {
  filter.replies += static_cast<char>(kIac);
  filter.replies += static_cast<char>(verb);
  filter.replies += static_cast<char>(option);
}

// The caller's WILL, WONT, DO or DONT for `option`. `side` is the option's
// state on the side the verb is about: ours for DO and DONT, the caller's
// for WILL and WONT.
void Negotiate(TelnetFilter& filter, unsigned char verb, unsigned char option) {
  bool ourSide = verb == kDo || verb == kDont;
  bool enable = verb == kWill || verb == kDo;
  TelnetOptionState& side = ourSide ? filter.us[option] : filter.him[option];
  unsigned char agree = ourSide ? kWill : kDo, refuse = ourSide ? kWont : kDont;
  if (enable) {
    if (side == kOptionOn || side == kOptionRefused) return;  // no change: no answer
    if (side == kOptionAsked) {
      side = kOptionOn;  // the answer to the door's own request
    } else if (DoorTakes(ourSide, option)) {
      side = kOptionOn;
      Reply(filter, agree, option);
    } else {
      side = kOptionRefused;
      Reply(filter, refuse, option);
    }
  } else {
    if (side == kOptionOn) Reply(filter, refuse, option);  // a change: acknowledged
    // Off already, refused, or the door's request declined: no answer.
    if (side != kOptionRefused) side = kOptionOff;
  }
}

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

TelnetFilter::TelnetFilter() {
  for (TelnetOptionState& option : us) option = kOptionOff;
  for (TelnetOptionState& option : him) option = kOptionOff;
  // What the greeting asks for.
  us[kEcho] = us[kSuppressGoAhead] = him[kSuppressGoAhead] = kOptionAsked;
}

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
          filter.verb = b;
          filter.state = Option;
        } else {
          filter.state = Data;  // a command of one byte (NOP, AYT, GA, ...)
        }
        break;
      case Option:
        Negotiate(filter, filter.verb, b);
        filter.state = Data;
        break;
      case Sub:
        if (b == kIac) filter.state = SubCommand;
        break;
      case SubCommand:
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
