// SPDX-License-Identifier: MIT
#include "codec/uncompressed_writer.h"

#include <cstddef>
#include <cstring>

#include <kobmp/kobmp.hpp>
#include "codec/bmp_layout.h"
#include "codec/byte_copy.h"
#include "codec/byte_lookup.h"
#include "codec/checked_math.h"
#include "codec/header_writer.h"
#include "codec/output_slot.h"
#include "codec/pixel_layout.h"
#include "codec/row_shuffles.h"
#include "host/error_report.h"

namespace kobmp {
namespace {

// No file describes a negative size, and no 32-bit field holds one above 2^31 - 1:
// refusing both before the output is obtained keeps every write inside it.
bool dimensionsAcceptable(const koImage& image) {
    if (image.width >= 0 && image.height >= 0) return true;
    reportError(koerr::invalidArgument, L"[kobmp]");
    return false;
}

bool fileSizeAcceptable(const koImage& image, std::int64_t fileSize) {
    if (fitsSize32(fileSize)) return true;
    reportError(koerr::invalidArgument, L"[kobmp] (image too large: %i x %i)", image.width,
                image.height);
    return false;
}

// The 40-byte header, or the 124-byte one whose bit fields carry alpha to other readers.
enum class InfoHeader { classic, alphaMasks };

// Obtains the output and writes header and palette; null when the file cannot be made.
std::uint8_t* startFile(const OutputSlot& slot, const koImage& image, int depth,
                        const ColorTable* table, std::int32_t count,
                        InfoHeader kind = InfoHeader::classic) {
    if (!dimensionsAcceptable(image)) return nullptr;
    const std::int64_t dataOffset =
        kind == InfoHeader::classic ? pixelDataOffset(count) : alphaPixelDataOffset;
    const std::int64_t fileSize =
        dataOffset + wide(image.height) * bmp::rowSize(depth, image.width);
    if (!fileSizeAcceptable(image, fileSize)) return nullptr;
    std::uint8_t* file = obtainOutput(slot, static_cast<std::int32_t>(fileSize));
    if (file == nullptr) return nullptr;
    const FileHeader header{
        static_cast<std::int32_t>(fileSize),
        image.width,
        image.height,
        static_cast<std::uint16_t>(depth),
        kind == InfoHeader::classic ? bmp::compressionRgb : bmp::compressionBitFields,
        static_cast<std::int32_t>(fileSize - dataOffset),
        image.xResolution,
        image.yResolution,
        count};
    if (kind == InfoHeader::classic) {
        storeFileHeader(file, header, table);
    } else {
        storeAlphaFileHeader(file, header);
    }
    return file;
}

// File row k holds image row height - 1 - k: rows are stored bottom-up. The writers
// take the picture's rows in the order they lie in memory, top row first, and so write
// the file's rows from the last one back: reading in order is what the memory's own
// prefetching serves best (a 24-bit save runs half as fast again as in file order).
const std::uint8_t* sourceRow(const koImage& image, std::int32_t fileRow) {
    return imageRow(image, image.height - 1 - fileRow);
}

// The bytes after a row's last pixel are written as 0, never left as the block held them.
void clearPadding(std::uint8_t* from, std::uint8_t* rowEnd) {
    std::memset(from, 0, static_cast<std::size_t>(rowEnd - from));
}

template <class Layout>
void writeDirectRows(std::uint8_t* data, const koImage& image, std::int64_t rowBytes) {
    constexpr int outSize = Layout::hasAlpha ? 4 : 3;
    constexpr bool sameOrder =
        Layout::size == outSize && Layout::blue == 0 && Layout::green == 1 && Layout::red == 2;
    constexpr bool swapsOnly = Layout::size == outSize && Layout::blue == 2 && Layout::green == 1 &&
                               Layout::red == 0 && (outSize == 3 || Layout::alpha == 3);
    if (image.width <= 0) return;  // rows without pixels take no bytes
    const auto pixelBytes = static_cast<std::size_t>(image.width) * outSize;
    for (std::int32_t k = image.height - 1; k >= 0; --k) {
        const std::uint8_t* in = sourceRow(image, k);
        std::uint8_t* out = data + k * rowBytes;
        if constexpr (sameOrder) {
            copyBytes(out, in, pixelBytes);
        } else {
            std::int32_t x = 0;
            // Red first, as most hosts hold pixels: the shuffles the decoders swap
            // with, since the swap is its own inverse.
            if constexpr (swapsOnly) {
                x = swapRedBlue(Layout::size, out, in, image.width);
                in += static_cast<std::ptrdiff_t>(x) * Layout::size;
            }
            for (; x < image.width; ++x, in += Layout::size) {
                std::uint8_t* pixel = out + static_cast<std::ptrdiff_t>(x) * outSize;
                pixel[0] = in[Layout::blue];
                pixel[1] = in[Layout::green];
                pixel[2] = in[Layout::red];
                if constexpr (Layout::hasAlpha) pixel[3] = in[Layout::alpha];
            }
        }
        clearPadding(out + pixelBytes, out + rowBytes);
    }
}

// Indices of Depth bits (1, 4 or 8), 8 / Depth to a byte, the leftmost pixel in the
// high bits; a run fills whole bytes at once.
template <int Depth>
class IndexPacker {
public:
    explicit IndexPacker(std::uint8_t* out) : next_(out) {}

    void put(unsigned index, std::int32_t count) {
        for (; count > 0 && filled_ != 0; --count) push(index);
        const std::int32_t wholeBytes = count / perByte;
        if (wholeBytes > 1) {
            std::memset(next_, repeated(index), static_cast<std::size_t>(wholeBytes));
        } else if (wholeBytes == 1) {
            *next_ = repeated(index);
        }
        next_ += wholeBytes;
        for (count -= wholeBytes * perByte; count > 0; --count) push(index);
    }

    // The unused low bits of a row's last, partly filled byte are 0. Returns the end.
    std::uint8_t* finish() {
        if (filled_ > 0)
            *next_++ = static_cast<std::uint8_t>(packed_ << (Depth * (perByte - filled_)));
        return next_;
    }

private:
    static constexpr int perByte = 8 / Depth;

    static std::uint8_t repeated(unsigned index) {
        unsigned byte = 0;
        for (int i = 0; i < perByte; ++i) byte = byte << Depth | index;
        return static_cast<std::uint8_t>(byte);
    }
    void push(unsigned index) {
        packed_ = packed_ << Depth | index;
        if (++filled_ == perByte) {
            *next_++ = static_cast<std::uint8_t>(packed_);
            packed_ = 0;
            filled_ = 0;
        }
    }

    std::uint8_t* next_;
    unsigned packed_ = 0;
    int filled_ = 0;
};

template <int Depth, class Layout>
bool writeIndexedRows(std::uint8_t* data, const koImage& image, const Palette& palette,
                      std::int64_t rowBytes) {
    if (image.width <= 0) return true;  // rows without pixels take no bytes
    PaletteLookup lookup(*palette.table, palette.length);
    for (std::int32_t k = image.height - 1; k >= 0; --k) {
        std::uint8_t* out = data + k * rowBytes;
        IndexPacker<Depth> packer(out);
        const auto pack = [&](const PaletteEntry& key, std::int32_t, std::int32_t pixels) {
            const std::int32_t index = lookup.find(key);
            if (index < 0) return false;
            packer.put(static_cast<unsigned>(index), pixels);
            return true;
        };
        if (!forEachPixelRun<Layout>(sourceRow(image, k), image.width, pack)) {
            reportError(koerr::invalidArgument, L"[kobmp] (invalid index of the palette)");
            return false;
        }
        clearPadding(packer.finish(), out + rowBytes);
    }
    return true;
}

// One map row of colour numbers packed as a file row of their indices: 8 / Depth to a
// byte, the leftmost in the high bits, the unused low bits of a last partial byte 0.
// Returns the end.
template <int Depth>
std::uint8_t* packIndices(std::uint8_t* out, const std::uint8_t* numbers, std::int32_t width,
                          const ColorPositions& position) {
    std::int32_t x = 0;
    if constexpr (Depth == 8) {
        lookUpBytes(out, numbers, width, position);
        out += width;
    } else if constexpr (Depth == 4) {
        for (; x + 2 <= width; x += 2) {
            *out++ =
                static_cast<std::uint8_t>(position[numbers[x]] << 4 | position[numbers[x + 1]]);
        }
        if (x < width) *out++ = static_cast<std::uint8_t>(position[numbers[x]] << 4);
    } else {
        // Eight indices of 0 or 1, one to a byte of the word, gathered into its top byte
        // by one multiplication: the first index lands in the highest bit. With two
        // colours the positions are the numbers, or the numbers flipped.
        const std::uint64_t flip = position[0] == 0 ? 0 : 0x0101010101010101u;
        for (; x + 8 <= width; x += 8) {
            std::uint64_t eight;
            std::memcpy(&eight, numbers + x, sizeof eight);  // little-endian hosts
            *out++ = static_cast<std::uint8_t>(((eight ^ flip) * 0x8040201008040201u) >> 56);
        }
        if (x < width) {
            unsigned byte = 0;
            for (int i = 0; x + i < width; ++i)
                byte |= unsigned{position[numbers[x + i]]} << (7 - i);
            *out++ = static_cast<std::uint8_t>(byte);
        }
    }
    return out;
}

template <int Depth>
void writeNumberedRows(std::uint8_t* data, const koImage& image, const IndexSource& source,
                       std::int64_t rowBytes) {
    if (image.width <= 0) return;  // rows without pixels take no bytes
    for (std::int32_t k = 0; k < image.height; ++k) {
        std::uint8_t* out = data + k * rowBytes;
        const std::uint8_t* numbers = source.numbers + static_cast<std::ptrdiff_t>(k) * image.width;
        clearPadding(packIndices<Depth>(out, numbers, image.width, *source.position),
                     out + rowBytes);
    }
}

template <int Depth>
bool writeIndexed(const OutputSlot& slot, const koImage& image, const Palette& palette,
                  const IndexSource& source) {
    std::uint8_t* file = startFile(slot, image, Depth, palette.table, palette.length);
    if (file == nullptr) return false;
    std::uint8_t* data = file + pixelDataOffset(palette.length);
    const std::int64_t rowBytes = bmp::rowSize(Depth, image.width);
    if (source.given()) {
        writeNumberedRows<Depth>(data, image, source, rowBytes);
        return true;
    }
    bool written = false;
    const bool known = withPixelLayout(image.format, [&](auto layout) {
        written = writeIndexedRows<Depth, decltype(layout)>(data, image, palette, rowBytes);
    });
    if (!known) reportError(koerr::invalidArgument, L"[kobmp] (format=%i?)", image.format);
    return written;
}

bool writeDirectFile(const OutputSlot& slot, const koImage& image, InfoHeader kind) {
    if (!isCodecFormat(image.format)) {
        reportErrorNarrow(koerr::invalidArgument, "[kobmp] (format=%i?)", image.format);
        return false;
    }
    const int depth = bytesPerPixel(image.format) == 4 ? 32 : 24;
    std::uint8_t* file = startFile(slot, image, depth, nullptr, 0, kind);
    if (file == nullptr) return false;
    std::uint8_t* data =
        file + (kind == InfoHeader::classic ? bmp::headersSize : alphaPixelDataOffset);
    const std::int64_t rowBytes = bmp::rowSize(depth, image.width);
    withPixelLayout(image.format,
                    [&](auto layout) { writeDirectRows<decltype(layout)>(data, image, rowBytes); });
    return true;
}

}  // namespace

bool imageHasAlpha(const koImage& image) noexcept {
    const PixelOrder* order = findPixelOrder(image.format);
    return order != nullptr && order->hasAlpha();
}

std::int64_t uncompressedFileSize(int depth, std::int32_t width, std::int32_t height,
                                  std::int32_t count) noexcept {
    return pixelDataOffset(count) + wide(height) * bmp::rowSize(depth, width);
}

bool writeDirect(const OutputSlot& slot, const koImage& image) noexcept {
    return writeDirectFile(slot, image, InfoHeader::classic);
}

bool writeDirectWithAlpha(const OutputSlot& slot, const koImage& image) noexcept {
    if (!imageHasAlpha(image)) return writeDirect(slot, image);
    return writeDirectFile(slot, image, InfoHeader::alphaMasks);
}

bool writeIndexed1(const OutputSlot& slot, const koImage& image, const Palette& palette,
                   const IndexSource& source) noexcept {
    return writeIndexed<1>(slot, image, palette, source);
}

bool writeIndexed4(const OutputSlot& slot, const koImage& image, const Palette& palette,
                   const IndexSource& source) noexcept {
    return writeIndexed<4>(slot, image, palette, source);
}

bool writeIndexed8(const OutputSlot& slot, const koImage& image, const Palette& palette,
                   const IndexSource& source) noexcept {
    return writeIndexed<8>(slot, image, palette, source);
}

}  // namespace kobmp
