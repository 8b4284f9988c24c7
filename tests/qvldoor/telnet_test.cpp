/*
 * Feeds raw caller bytes to the telnet filter and compares the keys and replies that come out with
 * values written by hand. A TelnetFilter carries its state from one FilterInput call to the next,
 * so each case starts with a fresh one and sets its telnet flag where the protocol is to be
 * understood. Keys are added to the string passed in, while answers to option requests collect in
 * the filter's own replies. The last test covers the other direction: escaping the output, and the
 * greeting's exact bytes.
 */
#include "qvldoor/telnet.h"

#include <gtest/gtest.h>

namespace {

// The bytes of a literal, NULs included.
template <size_t N>
std::string B(const char (&bytes)[N]) {
  // N counts the literal's closing NUL, so N - 1 drops that one and keeps those inside:
  // B("a\0\0b\0") is 5 bytes. Building from the bare pointer would stop at the first NUL.
  return std::string(bytes, N - 1);
}

struct FilterCase {
  const char* name;
  std::string in;
  std::string keys;  // Enter is '\r'
};

TEST(TelnetFilter, NegotiationIsDroppedAndEveryFormOfEnterIsOneEnter) {
  // Some literals are split, as in "\xFF" "b", because a hex escape would otherwise take the b as
  // a further digit.
  const FilterCase cases[] = {
      // clang-format off
      {"plain keys", "ab", "ab"},
      {"CR LF", "a\r\nb", "a\rb"},
      {"CR NUL", std::string("a\r\0b", 4), "a\rb"},
      {"lone CR", "a\rb", "a\rb"},
      {"lone LF", "a\nb", "a\rb"},
      {"CR CR is two", "\r\r", "\r\r"},
      {"LF CR is two", "\n\r", "\r\r"},
      {"CR LF LF is two", "\r\n\n", "\r\r"},
      {"IAC IAC is 0xFF", "a\xFF\xFF" "b", "a\xFF" "b"},
      {"WILL, WONT, DO, DONT and their option", "\xFF\xFB\x18" "a\xFF\xFC\x01\xFF\xFD\x03\xFF\xFE\x1F" "b", "ab"},
      {"an option byte that is IAC", "\xFF\xFD\xFF" "a", "a"},
      {"one-byte commands", "\xFF\xF1" "a\xFF\xF9" "b", "ab"},
      {"subnegotiation", B("\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0" "a"), "a"},
      {"IAC IAC inside a subnegotiation", "\xFF\xFA\x18\xFF\xFF\x41\xFF\xF0" "a", "a"},
      {"CR, a negotiation, then LF", "\r\xFF\xFB\x01\n", "\r"},
      {"a NUL is no key", B("a\0\0b\0"), "ab"},
      // clang-format on
  };
  for (const FilterCase& c : cases) {
    TelnetFilter filter;
    filter.telnet = true;
    std::string keys;
    FilterInput(filter, reinterpret_cast<const unsigned char*>(c.in.data()), c.in.size(), keys);
    EXPECT_EQ(keys, c.keys) << c.name;
  }
}

TEST(TelnetFilter, ASequenceSplitAcrossReadsIsTheSame) {
  const std::string in =
      B("\xFF\xFA\x1F\x00\x50\xFF\xF0"
        "a\r\0b\xFF\xFF");
  // Both ends are included, so an empty read is tried first and last. The 13 bytes put a cut
  // inside every sequence: 6 parts IAC from SE, 9 parts CR from its NUL, 12 parts the doubled IAC.
  for (size_t cut = 0; cut <= in.size(); ++cut) {
    TelnetFilter filter;
    filter.telnet = true;
    std::string keys;
    FilterInput(filter, reinterpret_cast<const unsigned char*>(in.data()), cut, keys);
    FilterInput(filter, reinterpret_cast<const unsigned char*>(in.data()) + cut, in.size() - cut, keys);
    EXPECT_EQ(keys, "a\rb\xFF") << cut;
  }
}

// The telnet flag keeps its default here. IAC and WILL come through as keys, yet CR LF is still
// folded into one Enter.
TEST(TelnetFilter, WithoutTelnetEveryByteButNulIsAKey) {
  TelnetFilter filter;
  std::string keys;
  const std::string in = B("\xFF\xFB\0\x01\r\n");
  FilterInput(filter, reinterpret_cast<const unsigned char*>(in.data()), in.size(), keys);
  EXPECT_EQ(keys, "\xFF\xFB\x01\r");
}

struct NegotiationCase {
  const char* name;
  std::string in;       // the caller's commands, after the door's greeting
  std::string replies;  // the door's answers, written by hand
};

// Options: ECHO 1, SUPPRESS-GO-AHEAD 3, TTYPE 24, NAWS 31, NEW-ENVIRON 39,
// AUTHENTICATION 37, COM-PORT 44, BINARY 0.
TEST(TelnetNegotiation, EachRequestIsAnsweredOnlyWhereItChangesAnOption) {
  // The filter starts as if the greeting had been sent. In the ECHO case the first DO only
  // confirms it, the first DONT gets WONT, its repeat nothing, the next DO gets WILL, and the last
  // DO nothing.
  const NegotiationCase cases[] = {
      {"the answers to the door's own requests need none", "\xFF\xFD\x01\xFF\xFD\x03\xFF\xFB\x03", ""},
      {"options the door does not use are refused",
       B("\xFF\xFB\x25\xFF\xFB\x1F\xFF\xFB\x18\xFF\xFB\x27\xFF\xFB\x2C\xFF\xFD\x00"),
       B("\xFF\xFE\x25\xFF\xFE\x1F\xFF\xFE\x18\xFF\xFE\x27\xFF\xFE\x2C\xFF\xFC\x00")},
      {"a request refused once is not answered again", "\xFF\xFB\x1F\xFF\xFB\x1F\xFF\xFD\x18\xFF\xFD\x18",
       "\xFF\xFE\x1F\xFF\xFC\x18"},
      {"WONT and DONT of what is off are not answered", B("\xFF\xFC\x1F\xFF\xFE\x18\xFF\xFC\x00"), ""},
      {"the caller's refusal of the door's request is not answered", "\xFF\xFE\x01\xFF\xFC\x03", ""},
      {"an option turned off is acknowledged once, then on again is agreed to",
       "\xFF\xFD\x01\xFF\xFE\x01\xFF\xFE\x01\xFF\xFD\x01\xFF\xFD\x01", "\xFF\xFC\x01\xFF\xFB\x01"},
      {"the caller's go-aheads: WONT acknowledged, WILL agreed to", "\xFF\xFB\x03\xFF\xFC\x03\xFF\xFB\x03",
       "\xFF\xFE\x03\xFF\xFD\x03"},
      {"WILL ECHO from the caller is refused: the door echoes", "\xFF\xFB\x01", "\xFF\xFE\x01"},
  };
  for (const NegotiationCase& c : cases) {
    TelnetFilter filter;
    filter.telnet = true;
    std::string keys;
    FilterInput(filter, reinterpret_cast<const unsigned char*>(c.in.data()), c.in.size(), keys);
    EXPECT_EQ(filter.replies, c.replies) << c.name;
    EXPECT_EQ(keys, "") << c.name;
  }
}

TEST(TelnetNegotiation, AStormOfRequestsGetsOneAnswerEach) {
  // C-Kermit's opening requests, then the same again ten thousand times.
  const std::string opening = "\xFF\xFB\x25\xFF\xFB\x1F\xFF\xFB\x18\xFF\xFB\x27\xFF\xFB\x2C";
  // Each round is six requests of 3 bytes, 180,000 bytes in all, yet the replies must stay at 18.
  std::string storm;
  for (int i = 0; i < 10000; ++i) storm += opening + "\xFF\xFD\x05";
  TelnetFilter filter;
  filter.telnet = true;
  std::string keys;
  FilterInput(filter, reinterpret_cast<const unsigned char*>(storm.data()), storm.size(), keys);
  EXPECT_EQ(filter.replies, "\xFF\xFE\x25\xFF\xFE\x1F\xFF\xFE\x18\xFF\xFE\x27\xFF\xFE\x2C\xFF\xFC\x05");
}

TEST(TelnetOutput, IacIsDoubledOnlyOnTelnet) {
  EXPECT_EQ(EscapeOutput("a\xFF"
                         "b\xFF",
                         true),
            "a\xFF\xFF"
            "b\xFF\xFF");
  EXPECT_EQ(EscapeOutput("a\xFF"
                         "b",
                         false),
            "a\xFF"
            "b");
  // The length is passed because the array has no closing NUL: sizeof is exactly the 9 bytes of
  // WILL ECHO, WILL and DO SUPPRESS-GO-AHEAD.
  EXPECT_EQ(std::string(kTelnetGreeting, sizeof kTelnetGreeting), "\xFF\xFB\x01\xFF\xFB\x03\xFF\xFD\x03");
}

}  // namespace
