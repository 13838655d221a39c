// SPDX-License-Identifier: MIT
// What a picture file's header states, read before any library decodes it: a batch
// reserves memory for the picture by it.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/kohost/formats/picture_type.h"

namespace kohost {

struct StatedHeader {
    bool sized = false;  // width and height were found
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    bool statesResolution = false;
};

StatedHeader scanHeader(PictureType type, const std::vector<std::uint8_t>& bytes);

}  // namespace kohost
