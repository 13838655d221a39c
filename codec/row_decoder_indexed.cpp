// SPDX-License-Identifier: MIT
// The two palette decoders: one row loop over the indices of a 1-, 4- or 8-bit row,
// each index looked up in a table made from the palette once per call.
#include <array>
#include <cstring>

#include "codec/bmp_layout.h"
#include "codec/byte_lookup.h"
#include "codec/index_colors.h"
#include "codec/row_decoder.h"
#include "codec/streamed_rows.h"

namespace kobmp {
namespace {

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

// The greys of every index byte's pixels, leftmost first: two for a 4-bit byte, eight
// for a 1-bit one, so that a whole byte's pixels are one lookup and one store.
template <int Depth>
class GrayGroups {
public:
    static constexpr int perByte = 8 / Depth;

    explicit GrayGroups(const GrayTable& gray) {
        for (unsigned byte = 0; byte < groups_.size(); ++byte) {
            for (int k = 0; k < perByte; ++k) {
                groups_[byte][k] = gray[(byte >> (8 - Depth * (k + 1))) & ((1u << Depth) - 1)];
            }
        }
    }

    // A row's pixels; those of a last, partial byte are the leading ones of its group.
    void operator()(std::uint8_t* out, const std::uint8_t* in, std::int32_t width) const {
        std::int32_t x = 0;
        for (; x + perByte <= width; x += perByte) {
            std::memcpy(out + x, groups_[in[x / perByte]].data(), perByte);
        }
        if (x < width) {
            std::memcpy(out + x, groups_[in[x / perByte]].data(),
                        static_cast<std::size_t>(width - x));
        }
    }

private:
    std::array<std::array<std::uint8_t, perByte>, 256> groups_{};
};

template <int Depth>
void decodeGray(koImage& image, const std::uint8_t* pixelData, std::int64_t budget,
                const GrayTable& gray) {
    const std::int32_t width = image.width;
    if constexpr (Depth == 8) {
        forEachRow<Depth>(image, pixelData, budget,
                          [width, &gray](std::uint8_t* out, const std::uint8_t* in) {
                              lookUpBytes(out, in, width, gray);
                          });
    } else {
        const GrayGroups<Depth> groups(gray);
        forEachRow<Depth>(image, pixelData, budget,
                          [width, &groups](std::uint8_t* out, const std::uint8_t* in) {
                              groups(out, in, width);
                          });
    }
}

// The colour lookups of one file row: `count` pixels of Step bytes from `out` on, the
// first one's index at the start of `in`. Every index has a pixel, so the tables hand
// out ready-made pixels, several of them to one entry for 4- and 1-bit rows, and an entry
// goes out as one store of all its bytes, Step 3 pixels taking the next pixel's first
// bytes as well, while those lie in the row; the rest goes pixel by pixel, exactly, so
// that the row's padding stays as it was.
template <int Depth, int Step>
class ColorLookup {
public:
    // Pixels of one entry: one index byte for 8 and 4 bits, one nibble for 1 bit.
    static constexpr int groupPixels = Depth == 8 ? 1 : Depth == 4 ? 2 : 4;
    static constexpr int entryBytes = 4 * groupPixels;
    // Pixels after a group that its store reaches into.
    static constexpr int spillPixels = (entryBytes - Step * groupPixels + Step - 1) / Step;

    explicit ColorLookup(const IndexColors& colors) {
        for (unsigned i = 0; i < paletteIndexCount; ++i)
            std::memcpy(&pixels_[i], &colors.pixel[i], 4);
        for (unsigned key = 0; key < groups_.size(); ++key) {
            for (int k = 0; k < groupPixels; ++k) {
                const unsigned shift = Depth * (groupPixels - 1 - k);
                const unsigned index = (key >> shift) & ((1u << Depth) - 1);
                std::memcpy(groups_[key].data() + Step * k, &pixels_[index], Step);
            }
        }
    }

    // Eight entries a round, their keys read as one word (the hosts are little-endian).
    [[gnu::noinline]] void operator()(std::uint8_t* out, const std::uint8_t* in,
                                      std::int32_t count) const {
        constexpr std::int32_t roundPixels = 8 * groupPixels;
        std::int32_t x = 0;
        for (; x + roundPixels + spillPixels <= count; x += roundPixels) {
            const std::uint64_t keys = roundKeys(in + x / (8 / Depth));
            std::uint8_t* at = out + std::ptrdiff_t{Step} * x;
            if constexpr (Depth == 8) {
                // Two pixels joined in a register go out in one store.
                for (int i = 0; i < 8; i += 2) {
                    const std::uint64_t pair = std::uint64_t{pixels_[keyOf(keys, i)]} |
                                               std::uint64_t{pixels_[keyOf(keys, i + 1)]}
                                                   << (8 * Step);
                    std::memcpy(at + Step * i, &pair, sizeof pair);
                }
            } else {
                for (int i = 0; i < 8; ++i) {
                    std::memcpy(at + Step * groupPixels * i, groups_[keyOf(keys, i)].data(),
                                entryBytes);
                }
            }
        }
        for (; x + groupPixels + spillPixels <= count; x += groupPixels) {
            std::memcpy(out + std::ptrdiff_t{Step} * x, groups_[groupKey(in, x)].data(),
                        entryBytes);
        }
        for (; x < count; ++x) {
            std::memcpy(out + std::ptrdiff_t{Step} * x, &pixels_[indexAt(in, x)],
                        x + 1 < count ? 4 : Step);
        }
    }

private:
    // The index bytes of eight entries: eight bytes, or four of two nibbles each.
    static std::uint64_t roundKeys(const std::uint8_t* in) {
        if constexpr (Depth == 1) {
            std::uint32_t word;
            std::memcpy(&word, in, sizeof word);
            return word;
        } else {
            std::uint64_t word;
            std::memcpy(&word, in, sizeof word);
            return word;
        }
    }
    static unsigned keyOf(std::uint64_t keys, int i) {
        if constexpr (Depth == 1) {
            return (keys >> (8 * (i >> 1) + ((i & 1) != 0 ? 0 : 4))) & 0x0F;
        } else {
            return (keys >> (8 * i)) & 0xFF;
        }
    }
    static unsigned groupKey(const std::uint8_t* in, std::int32_t x) {
        if constexpr (Depth == 1) return (in[x >> 3] >> ((x & 4) != 0 ? 0 : 4)) & 0x0F;
        return in[x / groupPixels];
    }
    static unsigned indexAt(const std::uint8_t* in, std::int32_t x) {
        constexpr int perByte = 8 / Depth;
        const unsigned shift = Depth * (perByte - 1 - x % perByte);
        return (in[x / perByte] >> shift) & ((1u << Depth) - 1);
    }

    std::array<std::uint32_t, paletteIndexCount> pixels_;
    std::array<std::array<std::uint8_t, entryBytes>, Depth == 1 ? 16 : 256> groups_{};
};

// A large picture's rows go through a buffer in the cache and out past it; a chunk
// starts on a whole index byte.
template <int Depth, int Step>
void decodeColor(koImage& image, const std::uint8_t* pixelData, std::int64_t budget,
                 const IndexColors& colors) {
    static_assert(streamedChunkPixels % 8 == 0);
    const ColorLookup<Depth, Step> lookUp(colors);
    const std::int32_t width = image.width;
    if (streamsRows(image)) {
        forEachRow<Depth>(
            image, pixelData, budget, [width, &lookUp](std::uint8_t* out, const std::uint8_t* in) {
                streamRow<Step>(
                    out, width,
                    [in, &lookUp](std::uint8_t* chunk, std::int32_t first, std::int32_t count) {
                        lookUp(chunk, in + first / (8 / Depth), count);
                    });
            });
        finishStreaming();
        return;
    }
    forEachRow<Depth>(
        image, pixelData, budget,
        [width, &lookUp](std::uint8_t* out, const std::uint8_t* in) { lookUp(out, in, width); });
}

template <int Depth>
void decodeColorDepth(koImage& image, const std::uint8_t* pixelData, std::int64_t budget,
                      const IndexColors& colors) {
    if (colors.step == 3) {
        decodeColor<Depth, 3>(image, pixelData, budget, colors);
    } else {
        decodeColor<Depth, 4>(image, pixelData, budget, colors);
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

bool readIndexedColor(koImage& image, const PixelOrder& order, const std::uint8_t* pixelData,
                      int depth, std::int64_t budget, const std::uint8_t* palette,
                      std::int32_t n) noexcept {
    if (!isValidOrder(order)) return false;
    const IndexColors colors = buildIndexColors(order, palette, n);
    switch (depth) {
        case 1: decodeColorDepth<1>(image, pixelData, budget, colors); return true;
        case 4: decodeColorDepth<4>(image, pixelData, budget, colors); return true;
        case 8: decodeColorDepth<8>(image, pixelData, budget, colors); return true;
        default: return false;
    }
}

}  // namespace kobmp
