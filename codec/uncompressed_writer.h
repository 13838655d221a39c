// SPDX-License-Identifier: MIT
// Uncompressed files: 24 or 32 bits per pixel without a palette, or 1, 4 or 8 bits per
// pixel with the colour table as the palette. Every writer fills an output slot: a
// caller buffer of *length bytes when its pointer is non-null, else a host block of
// exactly the file's size. On false one error has been reported, unless the host's memory
// service failed (its error stands).
#pragma once

#include <cstdint>

#include "codec/color_table.h"
#include "codec/image.h"
#include "codec/output_slot.h"

namespace kobmp {

// 24 bits for PF_GRAY8, PF_RGB24 and PF_BGR24; 32 bits, alpha included, for PF_RGBA32
// and PF_BGRA32.
bool writeDirect(const OutputSlot& slot, const koImage& image) noexcept;

// A picture with alpha (PF_RGBA32, PF_BGRA32) as the 32-bit file whose alpha other
// readers see: bit fields in a 124-byte header (codec/header_writer.h). Any other
// picture as writeDirect writes it.
bool writeDirectWithAlpha(const OutputSlot& slot, const koImage& image) noexcept;

// Whether the image's format carries alpha.
bool imageHasAlpha(const koImage& image) noexcept;

// The palette comes from this same image; the dispatch passes 1 or 2 colours to the
// 1-bit writer, 3 to 16 to the 4-bit one and 17 to 256 to the 8-bit one. The indices are
// looked up pixel by pixel unless the source gives them.
bool writeIndexed1(const OutputSlot& slot, const koImage& image, const Palette& palette,
                   const IndexSource& source = {}) noexcept;
bool writeIndexed4(const OutputSlot& slot, const koImage& image, const Palette& palette,
                   const IndexSource& source = {}) noexcept;
bool writeIndexed8(const OutputSlot& slot, const koImage& image, const Palette& palette,
                   const IndexSource& source = {}) noexcept;

// The size of the file that the writer of this depth (1, 4, 8, 24 or 32) would write
// for a picture of width × height (neither negative) with count palette entries. Wide,
// so it never wraps; the writers refuse anything above 2^31 - 1.
std::int64_t uncompressedFileSize(int depth, std::int32_t width, std::int32_t height,
                                  std::int32_t count) noexcept;

}  // namespace kobmp
