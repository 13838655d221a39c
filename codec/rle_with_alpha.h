// SPDX-License-Identifier: MIT
// RLE8 and RLE4 streams into a format with alpha, where the pixels that the stream
// skips (deltas, early ends of line) or never reaches are transparent black, as other
// readers give them; the stream itself is carried out by the RLE decoders of
// rle_decoder.h, exactly as in the classic load.
#pragma once

#include <cstdint>

#include "codec/file_palette.h"
#include "codec/image.h"

namespace kobmp {

// The image's format is PF_RGBA32 or PF_BGRA32 (else false). False, with nothing
// written, when the scratch rows cannot be had (the caller reports that). An index
// without a palette entry is transparent black too.
bool readRleWithAlpha(koImage& image, const std::uint8_t* data, int depth, std::int32_t budget,
                      const FilePalette& palette) noexcept;

}  // namespace kobmp
