// SPDX-License-Identifier: MIT
// The header fields of a BMP file, as a person wants to read them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kohost {

struct BmpHeader {
    std::uint16_t type = 0;
    std::uint32_t fileSize = 0;
    std::int32_t pixelOffset = 0;
    std::uint32_t headerSize = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t planes = 0;
    std::uint16_t bitCount = 0;
    std::int32_t compression = 0;
    std::int32_t imageSize = 0;
    std::int32_t xPelsPerMeter = 0;
    std::int32_t yPelsPerMeter = 0;
    std::int32_t colorsUsed = 0;
    std::int32_t colorsImportant = 0;
};

// An OS/2 bitmap's 12-byte header, whose fields are 16-bit where the 40-byte header's
// are 32-bit.
struct CoreHeader {
    std::uint16_t type = 0;
    std::uint32_t fileSize = 0;
    std::int32_t pixelOffset = 0;
    std::uint32_t headerSize = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t planes = 0;
    std::uint16_t bitCount = 0;
};

// True for a "BM" file whose header is the 12-byte one, with the fields read.
bool readCoreHeader(const std::vector<std::uint8_t>& file, CoreHeader* header);

// False when the bytes are too few for the two headers.
bool readBmpHeader(const std::uint8_t* file, std::size_t size, BmpHeader* header);
inline bool readBmpHeader(const std::vector<std::uint8_t>& file, BmpHeader* header) {
    return readBmpHeader(file.data(), file.size(), header);
}

std::string compressionName(std::int32_t compression);

// A clipboard DIB: a BMP without its 14-byte file header, which starts with the size of
// its info header. Gives it the file header it lacks, with the pixels after the colour
// masks and the palette that its header states; false, leaving them alone, for bytes
// that do not start as a DIB does.
bool addFileHeader(std::vector<std::uint8_t>* dib);
// The bytes of a file named *.dib that are no picture as they are, given that header.
void headerForDib(const std::filesystem::path& file, std::vector<std::uint8_t>* bytes);

// "12,345"
std::string withThousands(std::size_t value);

// "8-bit palette of 37 colours, RLE8, 12,345 bytes"
std::string describeBmp(const BmpHeader& header, std::size_t fileBytes);

}  // namespace kohost
