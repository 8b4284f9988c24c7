/*
 * Plays runs of AnsiCode calls on one encoder and checks, after each call, the escape sequence
 * returned and the attribute, foreground and background the encoder then remembers. That memory
 * decides what a later call may leave out, so the order of the rows in a table matters and a row's
 * expected values follow from the rows above it. RunCalls plays a table on an encoder from Fresh,
 * whose 255s mean that nothing is known to be in force.
 */
#include "bulletin/ansi_encoder.h"

#include <gtest/gtest.h>

#include <string>

#include "support/text_bytes.h"

namespace {

struct Call {
  // 100 asks for no change. In `first`, 50 is normal, 51 bold, 128 blink and 179 both; a colour
  // added to 51, 128 or 179 asks for the two together, so 52 is bold with foreground 1.
  int first, second;
  const char* result;  // without the leading ESC "["; "" for empty text
  // The state after the call. A 0m puts both colours back to 255 unless the same call sets them,
  // so a colour asked for later is written out again.
  int attribute, foreground, background;
};

// Empty stays empty, so a row with "" fails on even a bare ESC "[".
std::string Sequence(const char* body) { return *body ? std::string("\x1b[") + body : std::string(); }

// The encoder comes by reference, so a second run on it goes on from the state the first one left.
void RunCalls(AnsiEncoder& encoder, const std::vector<Call>& calls) {
  int n = 0;
  for (const Call& c : calls) {
    SCOPED_TRACE("call " + std::to_string(++n) + ": AnsiCode(" + std::to_string(c.first) + ", " +
                 std::to_string(c.second) + ")");
    EXPECT_EQ(Str(AnsiCode(encoder, c.first, c.second)), Sequence(c.result));
    EXPECT_EQ(encoder.CurrentAttribute, c.attribute);
    EXPECT_EQ(encoder.CurrentForeground, c.foreground);
    EXPECT_EQ(encoder.CurrentBackground, c.background);
  }
}

AnsiEncoder Fresh() {
  AnsiEncoder encoder;
  InitAnsiEncoder(encoder);
  return encoder;
}

TEST(AnsiEncoderTest, InitialState) {
  AnsiEncoder encoder = Fresh();
  EXPECT_EQ(encoder.CurrentAttribute, 255);
  EXPECT_EQ(encoder.CurrentForeground, 255);
  EXPECT_EQ(encoder.CurrentBackground, 255);
  EXPECT_NE(encoder.ColourOutput, 0);
}

// Five rows: Registered, NeedPledges, Registered, PiratedCopy, Collecting.
TEST(AnsiEncoderTest, WorkedExampleOfFiveRows) {
  // The first 52 finds foreground 1 in force and sends only 1m; after the 0m that follows, the
  // next 52 has to send 1;34m.
  AnsiEncoder encoder = Fresh();
  RunCalls(encoder,
           {
               {100, 0, "40m", 255, 255, 0},    {100, 0, "", 255, 255, 0},        {14, 1, "33;44m", 255, 14, 1},
               {100, 0, "40m", 255, 14, 0},     {100, 1, "44m", 255, 14, 1},      {100, 0, "40m", 255, 14, 0},
               {1, 0, "34m", 255, 1, 0},        {52, 100, "1m", 51, 1, 0},        {50, 100, "0m", 50, 255, 255},
               {14, 100, "33m", 50, 14, 255},   {50, 100, "", 50, 14, 255},       {52, 100, "1;34m", 51, 1, 255},
               {50, 100, "0m", 50, 255, 255},   {132, 100, "5;31m", 128, 4, 255}, {50, 100, "0m", 50, 255, 255},
               {2, 100, "32m", 50, 2, 255},     {50, 100, "", 50, 2, 255},        {1, 100, "34m", 50, 1, 255},
               {66, 100, "1;37m", 51, 15, 255},
           });
}

// No 0m is sent on the way, so background 0 is still remembered after the closing 1;37m, where the
// five rows above end with 255.
TEST(AnsiEncoderTest, NoDoorRowsLeavesBlueInForce) {
  AnsiEncoder encoder = Fresh();
  RunCalls(encoder, {
                        {100, 0, "40m", 255, 255, 0},
                        {100, 0, "", 255, 255, 0},
                        {14, 1, "33;44m", 255, 14, 1},
                        {100, 0, "40m", 255, 14, 0},
                        {100, 1, "44m", 255, 14, 1},
                        {100, 0, "40m", 255, 14, 0},
                        {1, 0, "34m", 255, 1, 0},
                        {1, 100, "", 255, 1, 0},
                        {66, 100, "1;37m", 51, 15, 0},
                    });
}

TEST(AnsiEncoderTest, EdgeCasesFromTheStartState) {
  // The 0 of normal stands before the colours of its call, as in 0;43m, because it would cancel
  // them if it came after. From bold, 179 sends only the missing 5; from both, 128 sends nothing
  // and 179 stays. A number without a colour, such as 57 = 51 + 6, changes nothing, not even the
  // attribute.
  struct Case {
    const char* name;
    std::vector<Call> calls;
  } cases[] = {
      // clang-format off
      {"nothing requested", {{100, 100, "", 255, 255, 255}}},
      {"normal twice", {{50, 100, "0m", 50, 255, 255}, {50, 100, "", 50, 255, 255}}},
      {"normal with a background", {{50, 14, "0;43m", 50, 255, 14}, {50, 14, "", 50, 255, 14}}},
      {"bold alone never asks for black", {{51, 0, "1;40m", 51, 255, 0}}},
      {"longest result", {{194, 15, "1;5;37;47m", 179, 15, 15}}},
      {"colours without a parameter", {{7, 6, "", 255, 255, 255}, {57, 100, "", 255, 255, 255},
                                       {64, 100, "", 255, 255, 255}, {178, 13, "", 255, 255, 255},
                                       {195, 255, "", 255, 255, 255}, {-1, 16, "", 255, 255, 255}}},
      {"repeated colours go out once", {{4, 3, "31;46m", 255, 4, 3}, {4, 3, "", 255, 4, 3},
                                        {100, 3, "", 255, 4, 3}, {4, 100, "", 255, 4, 3}}},
      {"normal puts the colours out again", {{4, 3, "31;46m", 255, 4, 3}, {50, 100, "0m", 50, 255, 255},
                                             {4, 3, "31;46m", 50, 4, 3}}},
      {"normal after normal forgets nothing", {{50, 100, "0m", 50, 255, 255}, {14, 100, "33m", 50, 14, 255},
                                               {50, 100, "", 50, 14, 255}, {14, 100, "", 50, 14, 255}}},
      {"bold then blink", {{50, 100, "0m", 50, 255, 255}, {51, 100, "1m", 51, 255, 255},
                           {179, 100, "5m", 179, 255, 255}, {128, 100, "", 179, 255, 255},
                           {51, 100, "", 179, 255, 255}}},
      {"blink then bold", {{50, 100, "0m", 50, 255, 255}, {128, 100, "5m", 128, 255, 255},
                           {51, 100, "1m", 179, 255, 255}}},
      {"bold plus blink from bold", {{51, 100, "1m", 51, 255, 255}, {128, 100, "5m", 179, 255, 255}}},
      {"both from blink", {{128, 100, "5m", 128, 255, 255}, {179, 100, "1m", 179, 255, 255}}},
      {"combined codes", {{53, 100, "1;32m", 51, 2, 255}, {143, 100, "5;37m", 179, 15, 255},
                          {180, 5, "34;45m", 179, 1, 5}, {50, 0, "0;40m", 50, 255, 0},
                          {65, 100, "1;33m", 51, 14, 0}, {142, 100, "5m", 179, 14, 0}}},
      {"black foreground", {{0, 0, "30;40m", 255, 0, 0}, {0, 100, "", 255, 0, 0}}},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new encoder for each case, or codes left in force by one would be missing from the next.
    AnsiEncoder encoder = Fresh();
    RunCalls(encoder, c.calls);
  }
}

TEST(AnsiEncoderTest, ColourOutputOffReturnsEmptyAndLeavesTheState) {
  AnsiEncoder encoder = Fresh();
  RunCalls(encoder, {{52, 3, "1;34;46m", 51, 1, 3}});
  encoder.ColourOutput = 0;
  RunCalls(encoder, {{50, 100, "", 51, 1, 3}, {194, 15, "", 51, 1, 3}, {100, 0, "", 51, 1, 3}});
  encoder.ColourOutput = 7;  // any value but zero is on
  // Bold and colours 1 and 3 are still remembered from before the switch, so the first call is
  // empty; the 0m after it shows that output is on again.
  RunCalls(encoder, {{52, 3, "", 51, 1, 3}, {50, 100, "0m", 50, 255, 255}});
}

}  // namespace
