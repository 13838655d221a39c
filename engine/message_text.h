// SPDX-License-Identifier: MIT
// Text handed back through the engine's C interface: copied into the caller's buffer,
// always ended with a NUL, cut short at a character's boundary so that it stays UTF-8.
#pragma once

#include <cstddef>
#include <string_view>

namespace koconvert {

void copyMessage(std::string_view text, char* message, std::size_t capacity);

}  // namespace koconvert
