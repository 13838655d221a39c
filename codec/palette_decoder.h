// SPDX-License-Identifier: MIT
// Palette files' indices into a host image of any codec format, the palette given as one
// value: the reader's entry to the palette decoders of row_decoder.h.
#pragma once

#include <cstdint>

#include "codec/file_palette.h"
#include "codec/image.h"

namespace kobmp {

// Rows of `depth` (1, 4 or 8) bits an index, stored bottom-up from `indices` on, their
// whole rows inside `budget` bytes. False for a format that is not the codec's.
bool readIndexed(koImage& image, const std::uint8_t* indices, int depth, std::int64_t budget,
                 const FilePalette& palette) noexcept;

}  // namespace kobmp
