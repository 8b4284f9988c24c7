// Fixed-width text: a counted string of at most 255 single-byte characters,
// and the helpers that fit texts into the fields of records and bulletins.
//
// The helpers are defined here, inline, because the run spends nearly all of
// its own time in them on short texts of widths known where they are called.
#pragma once

#include <cstdint>
#include <cstring>

// A counted string as the records hold them: a length (0..255) and the
// characters. Every byte value is an ordinary character. The helpers return new
// texts and never change their arguments, so a result may be stored back into
// the variable it came from. The characters past the length are not
// significant and are left as they are.
struct Text {
  uint8_t len = 0;
  unsigned char ch[255];
};

constexpr unsigned char kBlank = 0x20;

namespace text_detail {

// Widths and counts are unsigned 8-bit numbers.
inline int ClampWidth(int width) { return width < 0 ? 0 : (width > 255 ? 255 : width); }

// Copies n (0..255) characters in overlapping blocks, a few instructions per
// move instead of one per character.
inline void CopyChars(unsigned char* dst, const unsigned char* src, int n) {
  if (n >= 16) {
    for (int i = 0; i + 16 <= n; i += 16) std::memcpy(dst + i, src + i, 16);
    std::memcpy(dst + n - 16, src + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(dst, src, 8);
    std::memcpy(dst + n - 8, src + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(dst, src, 4);
    std::memcpy(dst + n - 4, src + n - 4, 4);
  } else if (n >= 2) {
    std::memcpy(dst, src, 2);
    std::memcpy(dst + n - 2, src + n - 2, 2);
  } else if (n == 1) {
    dst[0] = src[0];
  }
}

// Sets n (0..255) characters to `fill`, in the same blocks as CopyChars.
inline void FillChars(unsigned char* dst, unsigned char fill, int n) {
  unsigned char block[16];
  std::memset(block, fill, sizeof block);
  if (n >= 16) {
    for (int i = 0; i + 16 <= n; i += 16) std::memcpy(dst + i, block, 16);
    std::memcpy(dst + n - 16, block, 16);
  } else {
    CopyChars(dst, block, n);
  }
}

inline Text Filled(int width, unsigned char fill) {
  Text result;
  result.len = static_cast<uint8_t>(width);
  FillChars(result.ch, fill, width);
  return result;
}

}  // namespace text_detail

// Builds a text from a run of bytes (cut at 255 characters).
inline Text TextOfBytes(const void* bytes, int count) {
  Text result;
  result.len = static_cast<uint8_t>(text_detail::ClampWidth(count));
  text_detail::CopyChars(result.ch, static_cast<const unsigned char*>(bytes), result.len);
  return result;
}

// Builds a text from a NUL-terminated literal (cut at 255 characters).
inline Text TextOf(const char* literal) { return TextOfBytes(literal, static_cast<int>(std::strlen(literal))); }

// Appends to `text` in place, cut at 255 characters: how a line is assembled
// from its pieces.
inline void AppendBytes(Text& text, const void* bytes, int count) {
  int room = 255 - text.len;
  // Kept apart so that a count known where this is inlined gives fixed moves.
  if (count <= room) {
    text_detail::CopyChars(text.ch + text.len, static_cast<const unsigned char*>(bytes), count);
    text.len = static_cast<uint8_t>(text.len + count);
  } else {
    text_detail::CopyChars(text.ch + text.len, static_cast<const unsigned char*>(bytes), room);
    text.len = 255;
  }
}

inline void Append(Text& text, const Text& more) { AppendBytes(text, more.ch, more.len); }

// text + more, cut at 255 characters.
inline Text Concat(const Text& text, const Text& more) {
  Text result = text;
  Append(result, more);
  return result;
}

inline bool operator==(const Text& a, const Text& b) { return a.len == b.len && std::memcmp(a.ch, b.ch, a.len) == 0; }

// The text at the left of `width` characters of `fill`; a longer text loses its end.
inline Text PadRight(const Text& text, int width, unsigned char fill) {
  width = text_detail::ClampWidth(width);
  Text result = text_detail::Filled(width, fill);
  text_detail::CopyChars(result.ch, text.ch, text.len < width ? text.len : width);
  return result;
}

// The text at the right of `width` characters of `fill`; a longer text loses
// its end too (it keeps its first `width` characters, not its last).
inline Text PadLeft(const Text& text, int width, unsigned char fill) {
  width = text_detail::ClampWidth(width);
  Text result = text_detail::Filled(width, fill);
  if (text.len <= width) {
    text_detail::CopyChars(result.ch + (width - text.len), text.ch, text.len);
  } else {
    text_detail::CopyChars(result.ch, text.ch, width);
  }
  return result;
}

// The text in the middle, the odd fill character to the right; a longer text
// keeps its middle `width` characters, the right end losing the odd one.
inline Text PadCentre(const Text& text, int width, unsigned char fill) {
  width = text_detail::ClampWidth(width);
  Text result = text_detail::Filled(width, fill);
  if (text.len <= width) {
    text_detail::CopyChars(result.ch + (width - text.len) / 2, text.ch, text.len);
  } else {
    text_detail::CopyChars(result.ch, text.ch + (text.len - width) / 2, width);
  }
  return result;
}

// How long the text is without its trailing run of `ch`: TrimRight(text, ch).len.
inline int TrimmedLength(const Text& text, unsigned char ch) {
  int length = text.len;
  while (length > 0 && text.ch[length - 1] == ch) --length;
  return length;
}

// The text without its trailing run of `ch`.
inline Text TrimRight(const Text& text, unsigned char ch) { return TextOfBytes(text.ch, TrimmedLength(text, ch)); }

// The same as `text = PadRight(text, width, fill)`, without building a second
// text: how the loaders bring every field of a record to its width.
inline void PadRightInPlace(Text& text, int width, unsigned char fill) {
  width = text_detail::ClampWidth(width);
  if (text.len < width) text_detail::FillChars(text.ch + text.len, fill, width - text.len);
  text.len = static_cast<uint8_t>(width);
}

// The same as `Append(text, RepeatChar(ch, count))`.
inline void AppendRun(Text& text, unsigned char ch, int count) {
  int room = 255 - text.len;
  int take = count < room ? (count < 0 ? 0 : count) : room;
  text_detail::FillChars(text.ch + text.len, ch, take);
  text.len = static_cast<uint8_t>(text.len + take);
}

// `count` copies of `ch`.
inline Text RepeatChar(unsigned char ch, int count) {
  Text empty;
  return PadRight(empty, count, ch);
}

// Whether a terminal acts on the byte instead of showing it: a control
// character (0x00 to 0x1F) or DEL.
constexpr bool IsControlByte(unsigned char b) { return b < 0x20 || b == 0x7F; }

inline bool HasControlBytes(const Text& text) {
  for (int i = 0; i < text.len; ++i)
    if (IsControlByte(text.ch[i])) return true;
  return false;
}

// The text with each control byte as `instead`: how a text from a data file is
// shown to people, so that it can send them no escape sequence, line break or
// bell and cannot break the columns it stands in. Not inline: the bulletin
// calls it only for a name that holds one, and inlined it would cost every row.
Text ControlsReplaced(Text text, unsigned char instead = kBlank);

// Writes the decimal digits of `value` so that they end just before `end`,
// and returns how many there are (1 to 10).
inline int PutDigitsBefore(unsigned char* end, uint32_t value) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  unsigned char* p = end;
  while (value >= 100) {
    uint32_t pair = value % 100;
    value /= 100;
    p -= 2;
    std::memcpy(p, kPairs + 2 * pair, 2);
  }
  if (value >= 10) {
    p -= 2;
    std::memcpy(p, kPairs + 2 * value, 2);
  } else {
    *--p = static_cast<unsigned char>('0' + value);
  }
  return static_cast<int>(end - p);
}

// Decimal text of a signed 32-bit number, '-' first when negative, no fill.
Text NumberText(int32_t value);
