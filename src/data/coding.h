// Little-endian fields and counted strings at explicit offsets of a record.
#pragma once

#include <cstdint>
#include <cstring>

#include "text/text.h"

inline uint16_t DecodeFixed16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline void EncodeFixed16(unsigned char* p, uint16_t value) {
  p[0] = static_cast<unsigned char>(value & 0xFF);
  p[1] = static_cast<unsigned char>(value >> 8);
}

// A counted string of width N at p: the length byte, then N character bytes.
// The text takes the stored length, and every one of the N stored characters
// (a length byte above N counts as N).
inline void DecodeCounted(const unsigned char* p, int width, Text& text) {
  text.len = p[0] > width ? static_cast<uint8_t>(width) : p[0];
  std::memcpy(text.ch, p + 1, static_cast<size_t>(width));
}

// Stores a text into a counted string of width N at p, keeping its first N
// characters; the bytes past the length become zero.
inline void EncodeCounted(unsigned char* p, int width, const Text& text) {
  int length = text.len > width ? width : text.len;
  p[0] = static_cast<unsigned char>(length);
  std::memset(p + 1, 0, static_cast<size_t>(width));
  std::memcpy(p + 1, text.ch, static_cast<size_t>(length));
}
