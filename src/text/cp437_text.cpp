/*
 * Converts between code page 437 and UTF-8 a character at a time, and compares names without
 * regard to ASCII case. Utf8ToCp437 only says that a text cannot be converted; Cp437Problem walks
 * the same text again to say where and why.
 */
#include "text/cp437_text.h"

#include <cstdio>

#include "text/cp437.h"

std::string Cp437ToUtf8(const std::string& bytes) {
  std::string out;
  char utf8[3];
  for (unsigned char b : bytes) {
    if (b == 0) {
      out += '\0';  // not the blank the screen shows, so that it comes back as 0
    } else {
      out.append(utf8, static_cast<size_t>(Cp437GlyphUtf8(b, utf8)));
    }
  }
  return out;
}

std::optional<std::string> Utf8ToCp437(const std::string& utf8) {
  std::string out;
  const char* p = utf8.data();
  const char* end = p + utf8.size();
  while (p < end) {
    int byte = Cp437ByteFor(NextUtf8(p, end), true);
    // One character without a byte discards the whole result, so no partial text is returned.
    if (byte < 0) return std::nullopt;
    out += static_cast<char>(byte);
  }
  return out;
}

std::string Cp437Problem(const std::string& utf8) {
  const char* p = utf8.data();
  const char* end = p + utf8.size();
  // Columns count characters, not bytes: in "é" followed by a bad character, the bad one is in
  // column 2.
  for (int column = 1; p < end; ++column) {
    const char* start = p;
    char32_t c = NextUtf8(p, end);
    // Tested before the lookup, so that broken bytes are not reported as a character the code page
    // lacks.
    if (c == kBadUtf8) return "column " + std::to_string(column) + " is not UTF-8";
    if (Cp437ByteFor(c, true) < 0) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
      return "the character " + std::string(start, static_cast<size_t>(p - start)) + " (" + code + ") in column " +
             std::to_string(column) + " is not in code page 437";
    }
  }
  return "";
}

bool EqualIgnoringAsciiCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  // Bytes outside A to Z are compared exactly, so accented capitals differ from their small
  // letters.
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}
