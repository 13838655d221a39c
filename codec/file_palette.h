// SPDX-License-Identifier: MIT
// A file's palette as one value, the reader's side: up to 256 entries of blue, green,
// red and a fourth byte, copied from the file whatever size its entries have there (4
// bytes, or 3 in OS/2 1.x files), with the number of entries the file gives.
#pragma once

#include <array>
#include <cstdint>

namespace kobmp {

struct FilePalette {
    // The layout the palette decoders read: 4 bytes an entry.
    std::array<std::uint8_t, 256 * 4> entries{};
    std::int32_t length = 0;

    // `length` entries of `entrySize` bytes (3 or 4) at `at`; those bytes are in the file.
    static FilePalette read(const std::uint8_t* at, std::int32_t length, int entrySize);

    const std::uint8_t* bytes() const { return entries.data(); }
    bool isGray() const;
    // Fourth bytes that are neither all 0 (the padding most writers leave) nor all 255
    // (what the module's own saves of an opaque picture store): the palette carries alpha.
    bool hasAlpha() const;
    // Every fourth byte 255, for a palette whose fourth bytes mean nothing.
    void makeOpaque();
};

}  // namespace kobmp
