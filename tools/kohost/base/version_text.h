// SPDX-License-Identifier: MIT
// A module record's version word as people read it, for --version and 'describe'.
#pragma once

#include <cstdint>
#include <string>

namespace kohost {

// "1.2.3.4" from a record's version word, one byte per component, major first.
inline std::string versionText(std::uint32_t version) {
    return std::to_string(version >> 24) + "." + std::to_string((version >> 16) & 0xFF) + "." +
           std::to_string((version >> 8) & 0xFF) + "." + std::to_string(version & 0xFF);
}

}  // namespace kohost
