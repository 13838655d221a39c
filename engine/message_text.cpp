// SPDX-License-Identifier: MIT
#include "engine/message_text.h"

#include <cstring>

namespace koconvert {

void copyMessage(std::string_view text, char* message, std::size_t capacity) {
    if (message == nullptr || capacity == 0) return;
    std::size_t length = text.size();
    if (length >= capacity) {
        length = capacity - 1;
        // Back to the first byte of the character that would be cut.
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    }
    std::memcpy(message, text.data(), length);
    message[length] = '\0';
}

}  // namespace koconvert
