#include "text/text.h"

Text NumberText(int32_t value) {
  // Work on the magnitude as unsigned so that the smallest value has one too.
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  unsigned char digits[10];
  int count = PutDigitsBefore(digits + 10, magnitude);
  Text result;
  result.len = 0;
  if (value < 0) result.ch[result.len++] = '-';
  for (int i = 10 - count; i < 10; ++i) result.ch[result.len++] = digits[i];
  return result;
}

Text ControlsReplaced(Text text, unsigned char instead) {
  for (int i = 0; i < text.len; ++i)
    if (IsControlByte(text.ch[i])) text.ch[i] = instead;
  return text;
}
