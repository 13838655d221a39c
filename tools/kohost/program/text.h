// kohost speaks to the module in wide text and to people in narrow text; the names and
// values it passes are plain ASCII.
#pragma once

#include <string>

namespace kohost {

inline std::wstring widen(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

// Characters outside ASCII show as '?'.
inline std::string narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += static_cast<unsigned long>(c) < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

}  // namespace kohost
