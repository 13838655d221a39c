// SPDX-License-Identifier: MIT
// Run-length coded files: RLE4 (4 bits per index) and RLE8 (8 bits per index), with the
// colour table as the palette. The file is built in a work block from the host and then
// copied into the caller's buffer, or handed over as the result when the slot has none.
#pragma once

#include <cstdint>

#include "codec/color_table.h"
#include "codec/image.h"
#include "codec/output_slot.h"

namespace kobmp {

// The palette comes from this same image; writeRle4 takes at most 16 colours. The
// indices are mapped anew unless the source gives them. On false the output slot is as
// it was. A false without a report of the writer's own means the attempt was given up (a
// stream that would not fit its work block, or sizes beyond 2^31 - 1) or the host's
// memory service failed: the dispatch falls back.
bool writeRle4(const OutputSlot& slot, const koImage& image, const Palette& palette,
               const IndexSource& source = {}) noexcept;
bool writeRle8(const OutputSlot& slot, const koImage& image, const Palette& palette,
               const IndexSource& source = {}) noexcept;

// (width + 68) × height + 4 × count + 120 bytes, in 64 bits: room for the headers, the
// palette and a stream of every picture except the RLE8 ones whose rows never repeat.
std::int64_t rleWorkBlockSize(std::int32_t width, std::int32_t height, std::int32_t count) noexcept;

}  // namespace kobmp
