// SPDX-License-Identifier: MIT
// Saving: a host image into a complete BMP file in an output slot.
#pragma once

#include <cstdint>

#include "codec/image.h"

struct koVariant;

namespace kobmp {

// `output` and `length` form the output slot: a non-null *output is a caller buffer of
// *length bytes; a null one asks for a block from the host. On success they describe
// the file. fileFormat must be 1; options is an option list or null.
bool writeBmp(void** output, std::int32_t* length, koImage* image, std::int32_t fileFormat,
              koVariant* options) noexcept;

}  // namespace kobmp
