// SPDX-License-Identifier: MIT
// Pixel formats by the names people type.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kohost {

// "natural" is 0: the file's own format.
std::optional<std::int32_t> formatByName(const std::string& name);
std::string formatName(std::int32_t format);
// The names, for help texts and messages.
const char* formatNames();

}  // namespace kohost
