#include "text/text.h"

Text NumberText(int32_t value) {
  // Work on the magnitude as unsigned so that the smallest value has one too.
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  int digits = 1;
  for (uint32_t limit = 10; digits < 10 && magnitude >= limit; limit *= 10) ++digits;
  Text result;
  result.len = 0;
  if (value < 0) result.ch[result.len++] = '-';
  result.len = static_cast<uint8_t>(result.len + digits);
  for (int i = result.len - 1; digits > 0; --i, --digits) {
    result.ch[i] = static_cast<unsigned char>('0' + magnitude % 10);
    magnitude /= 10;
  }
  return result;
}
