#include "qvldoor/charset.h"

#include "text/cp437.h"
#include "text/cp437_text.h"

namespace {

// Each byte from 0x80 as a 7-bit terminal shows it: the letter without its
// accent, a line or a corner of a box as '-', '|', '=' or '+', a block as '#'.
constexpr char kAsciiFor[129] =
    "CueaaaaceeeiiiAA"   // 80
    "EeEooouuyOUcLYPf"   // 90
    "aiounNao?--//!<>"   // A0
    "###|++++++|+++++"   // B0
    "++++-++++++++=++"   // C0
    "+++++++++++#####"   // D0
    "asGpSsutFOOd8fen"   // E0
    "=+><||/~o..vn2# ";  // F0

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  }
  out += static_cast<char>(0x80 | (c & 0x3F));
}

}  // namespace

bool CharsetNamed(const std::string& name, Charset& charset) {
  if (EqualIgnoringAsciiCase(name, "cp437")) {
    charset = Charset::Cp437;
  } else if (EqualIgnoringAsciiCase(name, "utf8") || EqualIgnoringAsciiCase(name, "utf-8")) {
    charset = Charset::Utf8;
  } else if (EqualIgnoringAsciiCase(name, "ascii")) {
    charset = Charset::Ascii;
  } else {
    return false;
  }
  return true;
}

std::string ForCaller(const std::string& cp437, Charset charset) {
  if (charset == Charset::Cp437) return cp437;
  std::string out;
  out.reserve(cp437.size());
  for (char c : cp437) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else if (charset == Charset::Ascii) {
      out += kAsciiFor[b - 0x80];
    } else {
      AppendUtf8(out, kCp437[b]);  // every one from 0x80 is below U+10000
    }
  }
  return out;
}
