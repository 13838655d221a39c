// SPDX-License-Identifier: MIT
#include "codec/file_palette.h"

#include "codec/bmp_layout.h"
#include "codec/pixel_layout.h"

namespace kobmp {

// Brings a file's colour entries into one fixed table of 256 four-byte entries, so that later
// steps need no regard for the entry size the file used. The questions about grey and alpha look
// only at the first length entries, while makeOpaque changes the fourth byte of all 256.
FilePalette FilePalette::read(const std::uint8_t* at, std::int32_t length, int entrySize) {
    FilePalette palette;
    // A negative count gives an empty palette and 300 gives 256, which keeps the copy inside
    // entries.
    palette.length = length < 0 ? 0 : (length > 256 ? 256 : length);
    for (std::int32_t i = 0; i < palette.length; ++i) {
        const std::uint8_t* entry = at + std::ptrdiff_t{entrySize} * i;
        std::uint8_t* out = palette.entries.data() + std::ptrdiff_t{bmp::paletteEntrySize} * i;
        out[0] = entry[0];
        out[1] = entry[1];
        out[2] = entry[2];
        out[3] = entrySize == bmp::paletteEntrySize ? entry[3] : 0;
    }
    return palette;
}

// An empty palette counts as grey.
bool FilePalette::isGray() const {
    for (std::int32_t i = 0; i < length; ++i) {
        const std::uint8_t* entry = entries.data() + std::ptrdiff_t{bmp::paletteEntrySize} * i;
        if (entry[0] != entry[1] || entry[1] != entry[2]) return false;
    }
    return true;
}

// Fourth bytes 0, 0, 255 give true, and so does a uniform 128.
bool FilePalette::hasAlpha() const {
    bool someNotClear = false;
    bool someNotOpaque = false;
    for (std::int32_t i = 0; i < length; ++i) {
        const std::uint8_t alpha = entries[std::size_t{bmp::paletteEntrySize} * i + 3];
        someNotClear = someNotClear || alpha != 0;
        someNotOpaque = someNotOpaque || alpha != opaque;
    }
    return someNotClear && someNotOpaque;
}

void FilePalette::makeOpaque() {
    for (std::size_t i = 0; i < 256; ++i) entries[bmp::paletteEntrySize * i + 3] = opaque;
}

}  // namespace kobmp
