// The two advertising texts at the top of every bulletin. The second names the
// board where the newest version is found; its name and number are settings of
// the build, given in UTF-8 and turned into code page 437 by the compiler.
#pragma once

#include "board_config.h"
#include "text/cp437.h"

struct Cp437Literal {
  unsigned char bytes[255] = {};
  int len = 0;
  bool ok = true;  // false when a character has no place in code page 437
};

// Appends the code-page-437 form of the UTF-8 text `s`.
constexpr void AppendUtf8AsCp437(Cp437Literal& out, const char8_t* s) {
  const char8_t* end = s;
  while (*end) ++end;
  while (s < end) {
    int byte = Cp437ByteFor(NextUtf8(s, end));
    if (byte < 0 || out.len == 255) {
      out.ok = false;
      return;
    }
    out.bytes[out.len++] = static_cast<unsigned char>(byte);
  }
}

constexpr Cp437Literal SecondAdvertText() {
  Cp437Literal text;
  AppendUtf8AsCp437(text, u8" Call ");
  AppendUtf8AsCp437(text, QUOVALEN_BOARD_NAME_UTF8);
  AppendUtf8AsCp437(text, u8" @ ");
  AppendUtf8AsCp437(text, QUOVALEN_BOARD_PHONE_UTF8);
  AppendUtf8AsCp437(text, u8" ");
  return text;
}

inline constexpr Cp437Literal kSecondAdvert = SecondAdvertText();
static_assert(kSecondAdvert.ok, "QUOVALEN_BOARD_NAME and QUOVALEN_BOARD_PHONE must be code-page-437 text");
static_assert(kSecondAdvert.len <= 74,
              "\" Call \" + QUOVALEN_BOARD_NAME + \" @ \" + QUOVALEN_BOARD_PHONE + \" \" must fit 74 columns");

inline constexpr char kFirstAdvert[] = " For the newest version of Quovalen ";
