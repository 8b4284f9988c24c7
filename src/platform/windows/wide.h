// Host paths and console text are UTF-8 in the shared code; Windows' file and
// console calls take UTF-16.
#pragma once

#include <windows.h>

#include <string>

inline std::wstring Widen(const char* utf8, int length) {
  if (length <= 0) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8, length, nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8, length, wide.data(), n);
  return wide;
}
