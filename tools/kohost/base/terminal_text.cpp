// SPDX-License-Identifier: MIT
#include "tools/kohost/base/terminal_text.h"

#include <cstdio>

namespace kohost {

// Copies the text byte by byte and swaps each control character for a printable escape, so ESC
// (0x1B) comes out as the four characters \x1b. Bytes of other UTF-8 characters pass through
// unchanged.
std::string terminalText(const std::string& text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        char escaped[8];
        if (byte < 0x20 || byte == 0x7F) {
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            shown += escaped;
        } else if (byte == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // A C1 control: the single-character form of the escape sequences' start.
            std::snprintf(escaped, sizeof escaped, "\\u%04x",
                          static_cast<unsigned char>(text[++i]));
            shown += escaped;
        } else {
            // A 0xC2 that does not start a C1 control lands here too, so the sign © (C2 A9) stays
            // whole.
            shown += text[i];
        }
    }
    return shown;
}

}  // namespace kohost
