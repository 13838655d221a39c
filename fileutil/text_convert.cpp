// SPDX-License-Identifier: MIT
#include "fileutil/text_convert.h"

namespace fileutil {
namespace {

// Converts between wide text and UTF-8 one code point at a time: toUtf8 and fromUtf8 each pair a
// decoder, which advances the caller's index, with an encoder, which appends to the output. A
// decoder moves the index by at least one even on malformed input, so the loops end. Decoders read
// at the index unchecked, so it must be below the text's size.
constexpr char32_t lastCodePoint = 0x10FFFF;
constexpr bool wideIsUtf16 = sizeof(wchar_t) == 2;

bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Number of continuation bytes after a UTF-8 lead byte, or -1 for a byte that cannot lead.
int continuationCount(unsigned char lead) {
    if (lead < 0x80) return 0;
    // 0xC0 and 0xC1 could only begin overlong forms of ASCII, so they cannot lead.
    if (lead >= 0xC2 && lead <= 0xDF) return 1;
    if (lead >= 0xE0 && lead <= 0xEF) return 2;
    // A lead above 0xF4 would go past the last code point.
    if (lead >= 0xF0 && lead <= 0xF4) return 3;
    return -1;
}

}  // namespace

char32_t nextCodePoint(std::wstring_view text, std::size_t& index) {
    const auto unit = static_cast<char32_t>(text[index++]);
    if (wideIsUtf16 && isHighSurrogate(unit) && index < text.size()) {
        const auto low = static_cast<char32_t>(text[index]);
        if (isLowSurrogate(low)) {
            ++index;
            // Each half carries ten bits: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 =
            // 0x1F600.
            return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
    }
    return unit;
}

bool nextUtf8CodePoint(std::string_view text, std::size_t& index, char32_t& codePoint) {
    const auto lead = static_cast<unsigned char>(text[index]);
    const int count = continuationCount(lead);
    // The lead and its continuation bytes must all lie within the text; a sequence cut off at the
    // end is malformed.
    if (count < 0 || text.size() - index <= static_cast<std::size_t>(count)) {
        ++index;
        return false;
    }
    static constexpr unsigned char leadMask[] = {0x7F, 0x1F, 0x0F, 0x07};
    // The mask strips the length marker from the lead. For E2 82 AC the value goes 0x2, 0x82,
    // 0x20AC.
    char32_t value = lead & leadMask[count];
    for (int i = 1; i <= count; ++i) {
        const auto next = static_cast<unsigned char>(text[index + i]);
        if ((next & 0xC0) != 0x80) {
            // Only the lead is skipped, since the byte that broke the sequence may start a
            // character: in E2 41 42 both letters survive.
            ++index;
            return false;
        }
        value = (value << 6) | (next & 0x3F);
    }
    static constexpr char32_t smallest[] = {0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms, surrogates and values past the end: E0 80 80 decodes to 0, below the
    // 0x800 that three bytes must reach.
    if (value < smallest[count] || value > lastCodePoint || isSurrogate(value)) {
        ++index;
        return false;
    }
    index += count + 1;
    codePoint = value;
    return true;
}

void appendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

void appendWide(std::wstring& out, char32_t codePoint) {
    if (wideIsUtf16 && codePoint >= 0x10000 && codePoint <= lastCodePoint) {
        // The reverse of the pairing in nextCodePoint: 0x1F600 leaves 0xF600, which splits into
        // 0xD83D and 0xDE00.
        const char32_t offset = codePoint - 0x10000;
        out += static_cast<wchar_t>(0xD800 + (offset >> 10));
        out += static_cast<wchar_t>(0xDC00 + (offset & 0x3FF));
    } else if (wideIsUtf16 && codePoint > lastCodePoint) {
        out += static_cast<wchar_t>(replacementCharacter);
    } else {
        out += static_cast<wchar_t>(codePoint);
    }
}

std::string toUtf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char32_t codePoint = nextCodePoint(text, i);
        // A lone surrogate has no valid UTF-8 form, so it is replaced here rather than encoded.
        const bool valid = !isSurrogate(codePoint) && codePoint <= lastCodePoint;
        appendUtf8(out, valid ? codePoint : replacementCharacter);
    }
    return out;
}

std::wstring fromUtf8(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t codePoint = 0;
        appendWide(out, nextUtf8CodePoint(text, i, codePoint) ? codePoint : replacementCharacter);
    }
    return out;
}

std::string pathToUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    // u8string yields char8_t units, which are copied one by one into plain char with their bytes
    // unchanged.
    return std::string(text.begin(), text.end());
}

}  // namespace fileutil
