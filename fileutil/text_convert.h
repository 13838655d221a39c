// SPDX-License-Identifier: MIT
// Wide text and UTF-8, in both directions. wchar_t holds UTF-16 units on Windows and
// whole code points elsewhere, so both shapes are read and written here and nowhere else.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace fileutil {

inline constexpr char32_t replacementCharacter = 0xFFFD;

// The next code point of a wide text; a surrogate pair counts as one. A lone surrogate
// comes back as it stands, so that callers can tell it from a real character.
char32_t nextCodePoint(std::wstring_view text, std::size_t& index);

// The next code point of UTF-8 text; false for a malformed sequence (index then moves
// past one byte).
bool nextUtf8CodePoint(std::string_view text, std::size_t& index, char32_t& codePoint);

void appendUtf8(std::string& out, char32_t codePoint);
// Code points beyond 16 bits become a surrogate pair where wchar_t has 16 bits.
void appendWide(std::wstring& out, char32_t codePoint);

inline bool isSurrogate(char32_t codePoint) { return codePoint >= 0xD800 && codePoint <= 0xDFFF; }

// Lossy where the text is not valid: such characters become U+FFFD.
std::string toUtf8(std::wstring_view text);
std::wstring fromUtf8(std::string_view text);

// A path for messages.
std::string pathToUtf8(const std::filesystem::path& path);

}  // namespace fileutil
