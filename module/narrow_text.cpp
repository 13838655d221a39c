// SPDX-License-Identifier: MIT
#include "module/narrow_text.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace kobmp {

// Converts text character by character in both directions, starting each call from a fresh
// conversion state. Widening reports where it stopped so that the caller can refuse the text;
// narrowing just cuts.
std::size_t narrowToWide(const char* text, std::size_t bytes, wchar_t* wide) noexcept {
    std::mbstate_t state{};
    std::size_t out = 0;
    std::size_t in = 0;
    while (in < bytes) {
        wchar_t character;
        const std::size_t used = std::mbrtowc(&character, text + in, bytes - in, &state);
        // mbrtowc returns its error codes as huge unsigned values, so the one comparison catches
        // both.
        if (used == 0 || used > bytes - in) break;  // terminator, bad or cut-off sequence
        wide[out++] = character;
        in += used;
    }
    wide[out] = L'\0';
    // Three bytes that form two characters get terminators at 2 and 3.
    wide[bytes] = L'\0';
    return in;
}

void wideToNarrow(const wchar_t* wide, char* narrow, std::size_t capacity) noexcept {
    std::mbstate_t state{};
    std::size_t out = 0;
    for (const wchar_t* at = wide; *at != L'\0'; ++at) {
        char bytes[MB_LEN_MAX];
        const std::size_t used = std::wcrtomb(bytes, *at, &state);
        // One byte is kept for the terminator, and characters are never split: with capacity 4 and
        // 2 bytes written, a two-byte character ends the loop.
        if (used == static_cast<std::size_t>(-1) || out + used > capacity - 1) break;
        std::memcpy(narrow + out, bytes, used);
        out += used;
    }
    narrow[out] = '\0';
}

}  // namespace kobmp
