#include "qvltool/cp437_text.h"

#include "text/cp437.h"

namespace {

void PutUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

int ByteShowing(char32_t c) {
  if (c < 0x20) return static_cast<int>(c);
  for (int b = 1; b < 256; ++b)
    if (kCp437[b] == c) return b;
  return -1;
}

}  // namespace

std::string Cp437ToUtf8(const std::string& bytes) {
  std::string out;
  for (unsigned char b : bytes) PutUtf8(out, b == 0 ? U'\0' : kCp437[b]);
  return out;
}

std::optional<std::string> Utf8ToCp437(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char lead = static_cast<unsigned char>(utf8[i]);
    int more = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
    if (more < 0 || (more > 0 && i + static_cast<size_t>(more) >= utf8.size())) return std::nullopt;
    char32_t c = more == 0 ? lead : lead & (0x3F >> more);
    for (int k = 1; k <= more; ++k) {
      unsigned char next = static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (next & 0x3F);
    }
    i += static_cast<size_t>(more) + 1;
    // 0x20 to 0x7E stand for themselves; a blank is 0x20, never 0x00.
    int byte = (c >= 0x20 && c < 0x7F) ? static_cast<int>(c) : ByteShowing(c);
    if (byte < 0) return std::nullopt;
    out += static_cast<char>(byte);
  }
  return out;
}
