// What a picture file's header states, read before any library decodes it: a batch
// reserves memory for the picture by it, and the Windows Imaging Component needs it
// because its decoders may allocate a whole picture when they open a file and answer
// 96 dots per inch for a file that states no resolution.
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
