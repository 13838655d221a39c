// SPDX-License-Identifier: MIT
#include "codec/rle_encoder.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include <kobmp/kobmp.hpp>
#include "codec/bmp_layout.h"
#include "codec/byte_copy.h"
#include "codec/checked_math.h"
#include "codec/header_writer.h"
#include "codec/output_slot.h"
#include "host/error_report.h"
#include "host/host_call.h"
#include "host/host_services.h"
#include "platform/heap.h"

namespace kobmp {
namespace {

constexpr std::int32_t longestCode = 255;  // pixels of one encoded or absolute run
constexpr std::int64_t rowAllowance = 68;
constexpr std::int64_t blockAllowance = 120;

// Appends codes inside the work block. A code that would pass the block's end is
// refused whole, so the stream never leaves the block.
class StreamWriter {
public:
    StreamWriter(std::uint8_t* begin, std::uint8_t* end) : begin_(begin), next_(begin), end_(end) {}

    std::uint8_t* reserve(std::size_t bytes) {
        if (bytes > static_cast<std::size_t>(end_ - next_)) return nullptr;
        std::uint8_t* at = next_;
        next_ += bytes;
        return at;
    }
    bool put(std::uint8_t first, std::uint8_t second) {
        std::uint8_t* at = reserve(2);
        if (at == nullptr) return false;
        at[0] = first;
        at[1] = second;
        return true;
    }
    std::int64_t written() const { return next_ - begin_; }

private:
    std::uint8_t* begin_;
    std::uint8_t* next_;
    std::uint8_t* end_;
};

struct Rle8 {
    static constexpr int minimumRun = 5;
    static constexpr std::uint16_t bitCount = 8;
    static constexpr std::int32_t compression = bmp::compressionRle8;

    static std::uint8_t runValue(std::uint8_t index) { return index; }
    static std::uint8_t singleValue(std::uint8_t index) { return index; }
    static std::size_t dataBytes(std::int32_t count) { return static_cast<std::size_t>(count); }
    static void pack(std::uint8_t* out, const std::uint8_t* indices, std::int32_t count) {
        copyBytes(out, indices, static_cast<std::size_t>(count));
    }
    // Two equal indices are one run of 2; two different ones are two runs of 1.
    static bool putPair(StreamWriter& stream, std::uint8_t a, std::uint8_t b) {
        if (a == b) return stream.put(2, a);
        return stream.put(1, a) && stream.put(1, b);
    }
};

struct Rle4 {
    static constexpr int minimumRun = 8;
    static constexpr std::uint16_t bitCount = 4;
    static constexpr std::int32_t compression = bmp::compressionRle4;

    // A run's pixels take the two nibbles in turn, so a run of one index fills both.
    static std::uint8_t runValue(std::uint8_t index) {
        return static_cast<std::uint8_t>(index << 4 | index);
    }
    static std::uint8_t singleValue(std::uint8_t index) {
        return static_cast<std::uint8_t>(index << 4);
    }
    static std::size_t dataBytes(std::int32_t count) {
        return static_cast<std::size_t>(count + 1) >> 1;
    }
    static void pack(std::uint8_t* out, const std::uint8_t* indices, std::int32_t count) {
        std::int32_t i = 0;
        for (; i + 1 < count; i += 2) {
            *out++ = static_cast<std::uint8_t>(indices[i] << 4 | indices[i + 1]);
        }
        if (i < count) *out = static_cast<std::uint8_t>(indices[i] << 4);
    }
    // A run of 2 carries two different indices as well as two equal ones.
    static bool putPair(StreamWriter& stream, std::uint8_t a, std::uint8_t b) {
        return stream.put(2, static_cast<std::uint8_t>(a << 4 | b));
    }
};

// Eight indices at a time: the first differing byte is the lowest one that differs,
// the hosts being little-endian.
std::int32_t runLength(const std::uint8_t* row, std::int32_t from, std::int32_t width) {
    const std::uint8_t value = row[from];
    const std::uint64_t repeated = 0x0101010101010101u * value;
    std::int32_t end = from + 1;
    for (; width - end >= 8; end += 8) {
        std::uint64_t chunk;
        std::memcpy(&chunk, row + end, sizeof chunk);
        if (const std::uint64_t differs = chunk ^ repeated; differs != 0) {
            return end + std::countr_zero(differs) / 8 - from;
        }
    }
    while (end < width && row[end] == value) ++end;
    return end - from;
}

// An absolute run: escape, count, the indices, and a 0 byte that keeps codes even.
template <class Codec>
bool putAbsolute(StreamWriter& stream, const std::uint8_t* indices, std::int32_t count) {
    const std::size_t data = Codec::dataBytes(count);
    const std::size_t padding = data & 1;
    std::uint8_t* at = stream.reserve(2 + data + padding);
    if (at == nullptr) return false;
    at[0] = bmp::rleEscape;
    at[1] = static_cast<std::uint8_t>(count);
    Codec::pack(at + 2, indices, count);
    if (padding != 0) at[2 + data] = 0;
    return true;
}

// Absolute runs of up to 255 indices; a remainder of one or two too short for one
// becomes encoded runs.
// The map holds colour numbers; `position` turns each into its index as it is written.
template <class Codec>
bool putLiteral(StreamWriter& stream, const std::uint8_t* numbers, std::int32_t count,
                const ColorPositions& position) {
    std::uint8_t indices[longestCode];
    while (count > 2) {
        const std::int32_t part = std::min(count, longestCode);
        for (std::int32_t i = 0; i < part; ++i) indices[i] = position[numbers[i]];
        if (!putAbsolute<Codec>(stream, indices, part)) return false;
        numbers += part;
        count -= part;
    }
    if (count == 1) return stream.put(1, Codec::singleValue(position[numbers[0]]));
    if (count == 2) return Codec::putPair(stream, position[numbers[0]], position[numbers[1]]);
    return true;
}

// Greedy: the indices up to the next run of at least the minimum length form a literal
// stretch, then the run is written in pieces of up to 255. A last piece of one or two
// is left to open the next stretch.
template <class Codec>
bool putRow(StreamWriter& stream, const std::uint8_t* row, std::int32_t width,
            const ColorPositions& position) {
    std::int32_t pos = 0;
    while (pos < width) {
        std::int32_t literal = 0;
        std::int32_t run = 0;
        for (;;) {
            run = runLength(row, pos + literal, width);
            if (run >= Codec::minimumRun) break;
            literal += run;
            if (pos + literal >= width) {
                run = 0;
                break;
            }
        }
        if (!putLiteral<Codec>(stream, row + pos, literal, position)) return false;
        pos += literal;
        while (run > 2) {
            const std::int32_t part = std::min(run, longestCode);
            if (!stream.put(static_cast<std::uint8_t>(part), Codec::runValue(position[row[pos]]))) {
                return false;
            }
            pos += part;
            run -= part;
        }
    }
    return true;
}

// Map rows are in file order; every row ends with an end of line, the last one too.
template <class Codec>
bool putStream(StreamWriter& stream, const std::uint8_t* indexMap, std::int32_t width,
               std::int32_t height, const ColorPositions& position) {
    for (std::int32_t k = 0; k < height; ++k) {
        const std::uint8_t* row = indexMap + static_cast<std::ptrdiff_t>(k) * width;
        if (!putRow<Codec>(stream, row, width, position) ||
            !stream.put(bmp::rleEscape, bmp::rleEndOfLine)) {
            return false;
        }
    }
    return stream.put(bmp::rleEscape, bmp::rleEndOfBitmap);
}

bool handOver(const OutputSlot& slot, std::uint8_t* block, std::int32_t fileSize) {
    if (!slot.hasCallerBuffer()) {
        // The block keeps the size it was obtained with; only the length marks the end.
        *slot.pointer = block;
        *slot.length = fileSize;
        return true;
    }
    if (*slot.length < fileSize) {
        freeHostBlock(block);
        reportShortBuffer(slot, fileSize);
        return false;
    }
    *slot.length = fileSize;
    copyBytes(static_cast<std::uint8_t*>(*slot.pointer), block, static_cast<std::size_t>(fileSize));
    freeHostBlock(block);
    return true;
}

// The picture's indices, then their stream behind the header and palette: false when
// the map reports a pixel it cannot place, or when the stream would not fit the block.
template <class Codec>
bool encode(std::uint8_t* block, std::int64_t blockSize, const koImage& image,
            std::uint8_t* indexMap, const Palette& palette, const IndexSource& source,
            std::int64_t* streamLength) {
    if (!source.given() && !mapPaletteIndices(image, indexMap, *palette.table, palette.length)) {
        return false;
    }
    StreamWriter stream(block + pixelDataOffset(palette.length), block + blockSize);
    const ColorPositions& position = source.given() ? *source.position : identityPositions;
    if (!putStream<Codec>(stream, indexMap, image.width, image.height, position)) return false;
    *streamLength = stream.written();
    return true;
}

template <class Codec>
bool writeRle(const OutputSlot& slot, const koImage& image, const Palette& palette,
              const IndexSource& source) {
    const std::int32_t count = palette.length;
    const std::int64_t blockSize = rleWorkBlockSize(image.width, image.height, count);
    const std::int64_t mapSize = wide(image.width) * image.height;
    // Sizes no block can have give the attempt up quietly; the fallback decides.
    if (image.width < 0 || image.height < 0 || !fitsSize32(blockSize) || !fitsSize32(mapSize)) {
        return false;
    }
    auto* block =
        static_cast<std::uint8_t*>(host::allocateBlock(static_cast<std::int32_t>(blockSize)));
    if (block == nullptr) return false;
    // Numbers given are only read.
    auto* indexMap = source.given() ? const_cast<std::uint8_t*>(source.numbers)
                                    : static_cast<std::uint8_t*>(platform::heapTakeScratch(
                                          static_cast<std::size_t>(mapSize)));
    if (indexMap == nullptr) {
        freeHostBlock(block);
        reportError(koerr::noMemory, L"[kobmp]");
        return false;
    }
    std::int64_t streamLength = 0;
    const bool encoded =
        encode<Codec>(block, blockSize, image, indexMap, palette, source, &streamLength);
    if (!source.given()) platform::heapGiveBackScratch(indexMap);
    if (!encoded) {
        freeHostBlock(block);
        return false;
    }
    const auto fileSize = static_cast<std::int32_t>(pixelDataOffset(count) + streamLength);
    storeFileHeader(
        block,
        {fileSize, image.width, image.height, Codec::bitCount, Codec::compression,
         static_cast<std::int32_t>(streamLength), image.xResolution, image.yResolution, count},
        palette.table);
    return handOver(slot, block, fileSize);
}

}  // namespace

std::int64_t rleWorkBlockSize(std::int32_t width, std::int32_t height,
                              std::int32_t count) noexcept {
    return (wide(width) + rowAllowance) * height + bmp::paletteEntrySize * wide(count) +
           blockAllowance;
}

bool writeRle4(const OutputSlot& slot, const koImage& image, const Palette& palette,
               const IndexSource& source) noexcept {
    return writeRle<Rle4>(slot, image, palette, source);
}

bool writeRle8(const OutputSlot& slot, const koImage& image, const Palette& palette,
               const IndexSource& source) noexcept {
    return writeRle<Rle8>(slot, image, palette, source);
}

}  // namespace kobmp
