#include "text/text.h"

namespace {

// Widths and counts are unsigned 8-bit numbers.
int ClampWidth(int width) { return width < 0 ? 0 : (width > 255 ? 255 : width); }

Text Filled(int width, unsigned char fill) {
  Text result;
  result.len = static_cast<uint8_t>(width);
  std::memset(result.ch, fill, static_cast<size_t>(width));
  return result;
}

}  // namespace

Text TextOf(const char* literal) { return TextOfBytes(literal, static_cast<int>(std::strlen(literal))); }

Text TextOfBytes(const void* bytes, int count) {
  Text result;
  result.len = static_cast<uint8_t>(ClampWidth(count));
  std::memcpy(result.ch, bytes, result.len);
  return result;
}

Text Concat(Text text, Text more) {
  int room = 255 - text.len;
  int take = more.len < room ? more.len : room;
  std::memcpy(text.ch + text.len, more.ch, static_cast<size_t>(take));
  text.len = static_cast<uint8_t>(text.len + take);
  return text;
}

bool operator==(const Text& a, const Text& b) {
  return a.len == b.len && std::memcmp(a.ch, b.ch, a.len) == 0;
}

Text PadRight(Text text, int width, unsigned char fill) {
  width = ClampWidth(width);
  Text result = Filled(width, fill);
  int keep = text.len < width ? text.len : width;
  std::memcpy(result.ch, text.ch, static_cast<size_t>(keep));
  return result;
}

Text PadLeft(Text text, int width, unsigned char fill) {
  width = ClampWidth(width);
  Text result = Filled(width, fill);
  if (text.len <= width) {
    std::memcpy(result.ch + (width - text.len), text.ch, text.len);
  } else {
    std::memcpy(result.ch, text.ch, static_cast<size_t>(width));
  }
  return result;
}

Text PadCentre(Text text, int width, unsigned char fill) {
  width = ClampWidth(width);
  Text result = Filled(width, fill);
  if (text.len <= width) {
    int before = (width - text.len) / 2;
    std::memcpy(result.ch + before, text.ch, text.len);
  } else {
    int dropped = (text.len - width) / 2;
    std::memcpy(result.ch, text.ch + dropped, static_cast<size_t>(width));
  }
  return result;
}

Text TrimRight(Text text, unsigned char ch) {
  while (text.len > 0 && text.ch[text.len - 1] == ch) --text.len;
  return text;
}

Text RepeatChar(unsigned char ch, int count) { return PadRight(Text{}, count, ch); }

Text NumberText(int32_t value) {
  // Work on the magnitude as unsigned so that the smallest value has one too.
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  unsigned char digits[10];
  int count = 0;
  do {
    digits[count++] = static_cast<unsigned char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  Text result;
  if (value < 0) result.ch[result.len++] = '-';
  while (count > 0) result.ch[result.len++] = digits[--count];
  return result;
}
