// SPDX-License-Identifier: MIT
// OS/2 Huffman 1D streams (the one-dimensional code of fax machines) into a host image
// that the host has already sized: each row is runs of white and black pixels, white
// first, each run a code of its colour (make-up codes of 64 pixels and more, then one
// terminating code of 0 to 63); rows may be set apart by end-of-line codes (eleven or
// more 0 bits, then a 1). Bits are read from the top of each byte. White is index 0 of
// the palette, black index 1. Bad data ends decoding; rows the stream does not reach
// keep index 0. Rows are stored bottom-up.
#pragma once

#include <cstdint>

#include "codec/file_palette.h"
#include "codec/image.h"

namespace kobmp {

// No stream byte at or beyond data + budget is read. False, with nothing written, for
// a format that is not the codec's or when the scratch rows cannot be had.
bool readHuffman1d(koImage& image, const std::uint8_t* data, std::int64_t budget,
                   const FilePalette& palette) noexcept;

// The code tables, for their test: each colour's codes as strings of '0' and '1' with
// the run each gives.
struct HuffmanCode {
    const char* bits;
    int run;
};
struct HuffmanCodes {
    const HuffmanCode* codes;
    int count;
};
HuffmanCodes huffmanCodes(bool black) noexcept;
HuffmanCodes sharedHuffmanCodes() noexcept;  // make-up codes of 1792 to 2560, both colours

}  // namespace kobmp
