// SPDX-License-Identifier: MIT
#include "refhost/property_text.h"

#include "fileutil/format_text.h"
#include "fileutil/text_convert.h"

namespace refhost::detail {
namespace {

// Turns a map of wide names and texts into property file text and back. Encoding writes the header
// line, then one escaped line for each entry. Decoding cuts the text into lines, skips empty ones
// and those starting with '#', and splits the rest at the first unescaped '='. The field and
// escape readers share one index, passed by reference and moved past what they took. A refusal
// travels up as a literal reason, to which the outermost decoder adds the line number.
constexpr char header[] = "# refhost properties: UTF-8, name=text, backslash escapes\n";
constexpr char32_t lastCodePoint = 0x10FFFF;

// Lone surrogates and values past the last code point have no valid UTF-8 form, so they are
// written as numbers, like the control characters that have no short escape.
bool needsHexEscape(char32_t c) {
    return c < 0x20 || c == 0x7F || fileutil::isSurrogate(c) || c > lastCodePoint;
}

// The loop has no increment because nextCodePoint moves `i` itself. Escaping '=' and '#'
// everywhere keeps one rule for names and texts, though the reader depends on it only for '=' in a
// name and '#' at the start of a line.
void appendEscaped(std::string& out, std::wstring_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = fileutil::nextCodePoint(text, i);
        switch (c) {
            case U'\\': out += "\\\\"; break;
            case U'=': out += "\\="; break;
            case U'#': out += "\\#"; break;
            case U'\n': out += "\\n"; break;
            case U'\r': out += "\\r"; break;
            case U'\t': out += "\\t"; break;
            default:
                if (needsHexEscape(c)) {
                    out += fileutil::formatText("\\u{%X}", static_cast<unsigned>(c));
                } else {
                    fileutil::appendUtf8(out, c);
                }
                break;
        }
    }
}

// `\u{HEX}` from just after the "u"; false when malformed.
bool readHexEscape(std::string_view text, std::size_t& i, char32_t& value) {
    if (i >= text.size() || text[i] != '{') return false;
    const std::size_t close = text.find('}', i);
    if (close == std::string_view::npos || close == i + 1 || close - i > 9) return false;
    value = 0;
    for (std::size_t k = i + 1; k < close; ++k) {
        const char digit = text[k];
        int nibble;
        if (digit >= '0' && digit <= '9') {
            nibble = digit - '0';
        } else if (digit >= 'A' && digit <= 'F') {
            nibble = digit - 'A' + 10;
        } else if (digit >= 'a' && digit <= 'f') {
            nibble = digit - 'a' + 10;
        } else {
            return false;
        }
        value = (value << 4) | static_cast<char32_t>(nibble);
    }
    i = close + 1;
    return true;
}

// One escape from just after the backslash; false when malformed.
bool readEscape(std::string_view text, std::size_t& i, std::wstring& out) {
    if (i >= text.size()) return false;
    const char c = text[i++];
    switch (c) {
        case '\\':
        case '=':
        case '#': out += static_cast<wchar_t>(c); return true;
        case 'n': out += L'\n'; return true;
        case 'r': out += L'\r'; return true;
        case 't': out += L'\t'; return true;
        case 'u': {
            char32_t value = 0;
            if (!readHexEscape(text, i, value)) return false;
            fileutil::appendWide(out, value);
            return true;
        }
        default: return false;
    }
}

// Reads escaped text up to an unescaped '=' (when `stopAtEquals`) or the end.
const char* readField(std::string_view text, std::size_t& i, bool stopAtEquals, std::wstring& out) {
    while (i < text.size()) {
        const char c = text[i];
        // Leaves `i` on the '=' for decodeLine to step over. Within a text an unescaped '=' is
        // ordinary: a=b=c gives the name a and the text b=c.
        if (c == '=' && stopAtEquals) return nullptr;
        if (c == '\\') {
            ++i;
            if (!readEscape(text, i, out)) return "bad escape";
            continue;
        }
        char32_t codePoint = 0;
        if (!fileutil::nextUtf8CodePoint(text, i, codePoint)) return "not UTF-8";
        fileutil::appendWide(out, codePoint);
    }
    return stopAtEquals ? "no '=' between name and text" : nullptr;
}

// Stores nothing unless both fields can be read. A repeated name replaces the earlier text, so the
// last line wins.
const char* decodeLine(std::string_view line, PropertyMap& properties) {
    std::wstring name;
    std::wstring value;
    std::size_t i = 0;
    if (const char* refusal = readField(line, i, true, name)) return refusal;
    ++i;  // the '='
    if (const char* refusal = readField(line, i, false, value)) return refusal;
    properties[name] = value;
    return nullptr;
}

}  // namespace

std::string encodeProperties(const PropertyMap& properties) {
    std::string text = header;
    for (const auto& [name, value] : properties) {
        appendEscaped(text, name);
        text += '=';
        appendEscaped(text, value);
        text += '\n';
    }
    return text;
}

// Reads into a map of its own and hands it over only after the last line, so a refused text leaves
// the caller's map as it was. An empty text gives an empty map.
bool decodeProperties(std::string_view text, PropertyMap& properties, std::string* error) {
    PropertyMap read;
    std::size_t lineNumber = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        // The last line may lack its newline; `start` then lands past the end and stops the loop.
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        // Line ends written on Windows by hand; a carriage return of a text is escaped.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        if (const char* refusal = decodeLine(line, read)) {
            if (error != nullptr)
                *error = fileutil::formatText("line %zu: %s", lineNumber, refusal);
            return false;
        }
    }
    properties = std::move(read);
    return true;
}

}  // namespace refhost::detail
