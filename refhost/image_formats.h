// SPDX-License-Identifier: MIT
// The pixel formats of the image service: the five the module knows and the host's own two.
#pragma once

#include <cstdint>

namespace refhost::detail {

enum class PixelKind { gray8, gray16, rgb565, channels };

struct PixelFormat {
    std::int32_t code;
    int bytes;  // per pixel
    PixelKind kind;
    // Byte offsets within a pixel of the `channels` kind; alpha -1 when there is none.
    int red;
    int green;
    int blue;
    int alpha;
};

// Null for a code the host does not know.
const PixelFormat* findPixelFormat(std::int32_t code);

}  // namespace refhost::detail
