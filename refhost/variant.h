// SPDX-License-Identifier: MIT
// The host's typed value or list. Modules see only its address.
#pragma once

#include <cstdint>
#include <vector>

struct koVariant {
    std::uint32_t id = 0;
    std::uint32_t type = 0;
    std::uint32_t elementSize = 0;
    std::uint32_t count = 0;
    std::vector<std::uint8_t> data;    // elementSize × count bytes
    std::vector<koVariant*> children;  // lists: one reference held for each
    long references = 1;
};
