// Texts of the drive's files as UTF-8 for people to read and edit: every byte
// as the character it shows on the PC screen, and back.
#pragma once

#include <optional>
#include <string>

// Bytes 0x20 to 0x7E as themselves, the others as their code-page-437
// characters (the control bytes as their screen glyphs), NUL as U+0000.
std::string Cp437ToUtf8(const std::string& bytes);

// The reverse: each character becomes the byte that shows it. Code points
// below U+0020 stand for their own byte. Empty when a character has no byte
// or the text is not UTF-8.
std::optional<std::string> Utf8ToCp437(const std::string& utf8);

// Why Utf8ToCp437 refuses `utf8`: the first character code page 437 lacks,
// with its code point and column (from 1), or the column that is not UTF-8.
// Empty when there is nothing to refuse.
std::string Cp437Problem(const std::string& utf8);

// Whether two texts are the same but for the case of ASCII letters.
bool EqualIgnoringAsciiCase(const std::string& a, const std::string& b);
