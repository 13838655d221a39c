// The two palette decoders: one row loop over the indices of a 1-, 4- or 8-bit row,
// each index looked up in a table made from the palette once per call.
#include <array>
#include <cstring>

#include "codec/bmp_layout.h"
#include "codec/index_colors.h"
#include "codec/row_decoder.h"
#include "codec/streamed_rows.h"

namespace kobmp {
namespace {

// Calls put(x, index) for the first `width` pixels of a file row. The leftmost pixel is
// the most significant bits of its byte; a byte is read once for all its pixels.
template <int Depth, class Put>
void forEachIndex(const std::uint8_t* row, std::int32_t width, Put put) {
    constexpr int perByte = 8 / Depth;
    constexpr unsigned mask = (1u << Depth) - 1;
    std::int32_t x = 0;
    for (; x + perByte <= width; x += perByte) {
        const unsigned byte = row[x / perByte];
        for (int k = 0; k < perByte; ++k) put(x + k, (byte >> (8 - Depth * (k + 1))) & mask);
    }
    if (x < width) {
        const unsigned byte = row[x / perByte];
        for (int k = 0; x + k < width; ++k) put(x + k, (byte >> (8 - Depth * (k + 1))) & mask);
    }
}

// File row k goes to image row height - 1 - k; a row is decoded only if it starts
// inside the budget.
template <int Depth, class DecodeRow>
void forEachRow(koImage& image, const std::uint8_t* pixelData, std::int64_t budget,
                DecodeRow decodeRow) {
    const std::int64_t rowBytes = bmp::rowSize(Depth, image.width);
    std::int64_t offset = 0;
    for (std::int32_t k = 0; k < image.height && offset < budget; ++k, offset += rowBytes) {
        decodeRow(imageRow(image, image.height - 1 - k), pixelData + offset);
    }
}

// One byte in, one byte out: eight looked-up levels are gathered into one store. Kept
// out of line: inlined into the row loop, gcc turns it into emulated vector gathers
// several times slower than these plain loads.
[[gnu::noinline]] void lookUpGrayRow(std::uint8_t* out, const std::uint8_t* in, std::int32_t width,
                                     const GrayTable& gray) {
    std::int32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        std::uint64_t levels = 0;
        for (int i = 0; i < 8; ++i) levels |= std::uint64_t{gray[in[x + i]]} << (8 * i);
        std::memcpy(out + x, &levels, sizeof levels);  // little-endian hosts
    }
    for (; x < width; ++x) out[x] = gray[in[x]];
}

template <int Depth>
void decodeGray(koImage& image, const std::uint8_t* pixelData, std::int64_t budget,
                const GrayTable& gray) {
    const std::int32_t width = image.width;
    forEachRow<Depth>(
        image, pixelData, budget, [width, &gray](std::uint8_t* out, const std::uint8_t* in) {
            if constexpr (Depth == 8) {
                lookUpGrayRow(out, in, width, gray);
            } else {
                forEachIndex<Depth>(in, width, [out, &gray](std::int32_t x, unsigned index) {
                    out[x] = gray[index];
                });
            }
        });
}

// When every index of the depth has an entry, no pixel needs the test for one, and a
// 3-byte pixel can go out as 4 bytes (the next pixel overwrites the fourth) except at
// the row's end, where the padding must stay as it was.
template <int Depth, int Step, bool Complete>
void decodeColor(koImage& image, const std::uint8_t* pixelData, std::int64_t budget,
                 const IndexColors& colors) {
    constexpr bool wideStores = Complete && Step == 3;
    const std::int32_t width = image.width;
    forEachRow<Depth>(
        image, pixelData, budget, [width, &colors](std::uint8_t* out, const std::uint8_t* in) {
            forEachIndex<Depth>(in, width, [out, &colors, width](std::int32_t x, unsigned index) {
                if (!Complete && !colors.hasEntry(index)) return;
                std::uint8_t* at = out + std::ptrdiff_t{Step} * x;
                if (wideStores && x + 1 < width) {
                    std::memcpy(at, colors.pixel[index].data(), 4);
                } else {
                    std::memcpy(at, colors.pixel[index].data(), Step);
                }
            });
        });
}

// Eight indices of a whole palette read as one word, each pixel stored as 4 bytes; with
// 3-byte pixels the fourth byte is overwritten by the next pixel, so a block goes out
// only while a pixel follows it in the row. The rest goes pixel by pixel, exactly.
template <int Step>
[[gnu::noinline]] void lookUpColorRow(std::uint8_t* out, const std::uint8_t* in, std::int32_t width,
                                      const std::uint32_t* pixels) {
    constexpr std::int32_t block = 8;
    const std::int32_t wide = Step == 3 ? width - 1 : width;
    std::int32_t x = 0;
    for (; x + block <= wide; x += block) {
        std::uint64_t indices;
        std::memcpy(&indices, in + x, sizeof indices);  // little-endian hosts: first index lowest
        std::uint8_t* at = out + std::ptrdiff_t{Step} * x;
        for (int i = 0; i < block; ++i) {
            std::memcpy(at + Step * i, &pixels[(indices >> (8 * i)) & 0xFF], 4);
        }
    }
    for (; x < width; ++x) {
        std::memcpy(out + std::ptrdiff_t{Step} * x, &pixels[in[x]], x + 1 < width ? 4 : Step);
    }
}

template <int Step>
void decodeWholePalette8(koImage& image, const std::uint8_t* pixelData, std::int64_t budget,
                         const IndexColors& colors) {
    std::array<std::uint32_t, paletteIndexCount> pixels;
    std::memcpy(pixels.data(), colors.pixel.data(), sizeof pixels);
    const std::int32_t width = image.width;
    if (streamsRows(image)) {
        forEachRow<8>(
            image, pixelData, budget, [width, &pixels](std::uint8_t* out, const std::uint8_t* in) {
                streamRow<Step>(
                    out, width,
                    [in, &pixels](std::uint8_t* chunk, std::int32_t first, std::int32_t count) {
                        lookUpColorRow<Step>(chunk, in + first, count, pixels.data());
                    });
            });
        finishStreaming();
        return;
    }
    forEachRow<8>(image, pixelData, budget,
                  [width, &pixels](std::uint8_t* out, const std::uint8_t* in) {
                      lookUpColorRow<Step>(out, in, width, pixels.data());
                  });
}

template <int Depth, int Step>
void decodeColorStep(koImage& image, const std::uint8_t* pixelData, std::int64_t budget,
                     const IndexColors& colors) {
    if (Depth == 8 && colors.length >= bmp::paletteMaximum(Depth)) {
        decodeWholePalette8<Step>(image, pixelData, budget, colors);
    } else if (colors.length >= bmp::paletteMaximum(Depth)) {
        decodeColor<Depth, Step, true>(image, pixelData, budget, colors);
    } else {
        decodeColor<Depth, Step, false>(image, pixelData, budget, colors);
    }
}

template <int Depth>
void decodeColorDepth(koImage& image, const std::uint8_t* pixelData, std::int64_t budget,
                      const IndexColors& colors) {
    if (colors.step == 3) {
        decodeColorStep<Depth, 3>(image, pixelData, budget, colors);
    } else {
        decodeColorStep<Depth, 4>(image, pixelData, budget, colors);
    }
}

}  // namespace

bool readIndexedGray(koImage& image, const std::uint8_t* pixelData, int depth, std::int64_t budget,
                     const std::uint8_t* palette, std::int32_t n) noexcept {
    const GrayTable gray = buildGrayTable(palette, n);
    switch (depth) {
        case 1: decodeGray<1>(image, pixelData, budget, gray); return true;
        case 4: decodeGray<4>(image, pixelData, budget, gray); return true;
        case 8: decodeGray<8>(image, pixelData, budget, gray); return true;
        default: return false;
    }
}

bool readIndexedColor(koImage& image, int redOffset, int greenOffset, int blueOffset, int step,
                      const std::uint8_t* pixelData, int depth, std::int64_t budget,
                      const std::uint8_t* palette, std::int32_t n) noexcept {
    const ChannelLayout layout{redOffset, greenOffset, blueOffset, step};
    if (!isValidLayout(layout)) return false;
    const IndexColors colors = buildIndexColors(layout, palette, n);
    switch (depth) {
        case 1: decodeColorDepth<1>(image, pixelData, budget, colors); return true;
        case 4: decodeColorDepth<4>(image, pixelData, budget, colors); return true;
        case 8: decodeColorDepth<8>(image, pixelData, budget, colors); return true;
        default: return false;
    }
}

}  // namespace kobmp
