// SPDX-License-Identifier: MIT
// The host's image record: the koImage that modules see, then fields of the host's own.
#pragma once

#include <cstdint>

#include <kobmp/kobmp.hpp>

namespace refhost::detail {

struct HostImage : koImage {
    // Bytes allocated at `pixels`; the module may not change it, unlike the record's
    // own bufferSize, so the host trusts only this one.
    std::int64_t capacity = 0;
    // Sized without a pixel buffer: the shape of a picture, not the picture.
    bool withoutPixels = false;
};

}  // namespace refhost::detail
