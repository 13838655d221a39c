// SPDX-License-Identifier: MIT
// The five direct-colour decoders: one row loop, varied by how a file pixel is read
// (16, 24 or 32 bits) and how an image pixel is stored (the target format).
#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

#include "codec/bmp_layout.h"
#include "codec/byte_copy.h"
#include "codec/pixel_layout.h"
#include "codec/row_decoder.h"
#include "codec/row_order.h"
#include "codec/row_shuffles.h"
#include "codec/streamed_rows.h"

namespace kobmp {
namespace {

struct Color {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
    std::uint8_t alpha;
};

// 5-5-5 words: each channel is its 5-bit value times 8; bit 15 means nothing.
struct Source16 {
    using layout = void;
    static constexpr int bytes = 2;
    static Color read(const std::uint8_t* at) {
        const unsigned word = bmp::load16(at);
        return {static_cast<std::uint8_t>(((word >> 10) & 31) << 3),
                static_cast<std::uint8_t>(((word >> 5) & 31) << 3),
                static_cast<std::uint8_t>((word & 31) << 3), opaque};
    }
};

// 24- and 32-bit file pixels are stored in the byte order of a codec format.
template <class Layout>
struct SourceBytes {
    using layout = Layout;
    static constexpr int bytes = Layout::size;
    static Color read(const std::uint8_t* at) {
        return {at[Layout::red], at[Layout::green], at[Layout::blue],
                Layout::hasAlpha ? at[Layout::alpha] : opaque};
    }
};

using Source24 = SourceBytes<BgrLayout>;
using Source32 = SourceBytes<BgraLayout>;

// Each target packs a colour into its pixel bytes, first byte lowest (the hosts are
// little-endian); grey packs its level. A file pixel whose layout is the target's
// already is the target's bytes, so that a row is one block copy.
template <class Layout>
struct PixelStore {
    using layout = Layout;
    static constexpr int bytes = Layout::size;
    static std::uint32_t pack(Color c) {
        if constexpr (Layout::isGray) {
            return grayLevel(c.red, c.green, c.blue);
        } else {
            std::uint32_t pixel = std::uint32_t{c.blue} << 8 * Layout::blue |
                                  std::uint32_t{c.green} << 8 * Layout::green |
                                  std::uint32_t{c.red} << 8 * Layout::red;
            if constexpr (Layout::hasAlpha) pixel |= std::uint32_t{c.alpha} << 8 * Layout::alpha;
            return pixel;
        }
    }
};

// File pixel to packed image pixel.
template <class Source, class Store>
struct PixelConverter {
    std::uint32_t operator()(const std::uint8_t* at) const { return Store::pack(Source::read(at)); }
};

// The channels of a 16-bit word come from disjoint bits of its two bytes, so a colour
// pixel is the union of one table entry per byte. (Grey is not: its weighting rounds.)
template <class Store>
struct WordConverter {
    std::array<std::uint32_t, 256> low{};
    std::array<std::uint32_t, 256> high{};

    WordConverter() {
        for (unsigned byte = 0; byte < 256; ++byte) {
            const std::uint8_t lowByte[2] = {static_cast<std::uint8_t>(byte), 0};
            const std::uint8_t highByte[2] = {0, static_cast<std::uint8_t>(byte)};
            low[byte] = Store::pack(Source16::read(lowByte));
            high[byte] = Store::pack(Source16::read(highByte));
        }
    }

    std::uint32_t operator()(const std::uint8_t* at) const { return low[at[0]] | high[at[1]]; }
};

template <class Source, class Store>
auto converterFor() {
    if constexpr (std::is_same_v<Source, Source16> && Store::bytes > 1) {
        return WordConverter<Store>();
    } else {
        return PixelConverter<Source, Store>();
    }
}

// The file pixel's bytes in the other order of red and blue, alpha kept.
template <class Source, class Store>
inline constexpr bool swapsRedBlue = (std::is_same_v<Source, Source24> &&
                                      std::is_same_v<Store, PixelStore<RgbLayout>>) ||
                                     (std::is_same_v<Source, Source32> &&
                                      std::is_same_v<Store, PixelStore<RgbaLayout>>);

template <class Source, class Store>
inline constexpr bool copiesRows = std::is_same_v<typename Store::layout, typename Source::layout>;

// The bytes of a row that a plain copy takes: never more than the image's rows hold.
template <class Store>
std::size_t copiedBytes(std::int32_t width, std::int64_t capacity) {
    const std::int64_t rowBytes =
        std::min<std::int64_t>(std::int64_t{Store::bytes} * width, capacity);
    return rowBytes > 0 ? static_cast<std::size_t>(rowBytes) : 0;
}

template <class Source, class Store, class Converter>
void convertRow(std::uint8_t* out, const std::uint8_t* in, std::int32_t width,
                std::int64_t capacity, const Converter& convert) {
    if constexpr (copiesRows<Source, Store>) {
        copyBytes(out, in, copiedBytes<Store>(width, capacity));
    } else {
        const auto store = [&](std::int32_t x, std::size_t size) {
            const std::uint32_t pixel = convert(in + std::ptrdiff_t{Source::bytes} * x);
            std::memcpy(out + std::ptrdiff_t{Store::bytes} * x, &pixel, size);
        };
        std::int32_t x = 0;
        if constexpr (swapsRedBlue<Source, Store>) x = swapRedBlue(Source::bytes, out, in, width);
        if constexpr (std::is_same_v<Source, Source16> && Store::bytes > 1) {
            x = expandWords<typename Store::layout>(out, in, width);
        }
        // A 3-byte pixel goes out as 4 bytes, the fourth overwritten by the next pixel;
        // the row's last pixel is written exactly, so that the padding stays as it was.
        if constexpr (Store::bytes == 3) {
            for (; x + 1 < width; ++x) store(x, sizeof(std::uint32_t));
        }
        for (; x < width; ++x) store(x, Store::bytes);
    }
}

// The file's rows in the order they are stored, front to back, as the memory's own
// prefetching reads best: file row k is image row height - 1 - k, the file storing the
// bottom row first.
// A large picture's rows are stored past the cache: a plain copy as it is, a conversion
// through a buffer in the cache.
template <class Source, class Store>
void decodeRows(koImage& image, const std::uint8_t* pixelData, std::int64_t stride) {
    const auto convert = converterFor<Source, Store>();
    const bool streams = streamsRows(image);
    for (std::int32_t k = 0; k < image.height; ++k) {
        std::uint8_t* out = imageRow(image, image.height - 1 - k);
        const std::uint8_t* in = pixelData + stride * k;
        if (!streams) {
            convertRow<Source, Store>(out, in, image.width, rowCapacity(image), convert);
        } else if constexpr (copiesRows<Source, Store>) {
            streamBytes(out, in, copiedBytes<Store>(image.width, rowCapacity(image)));
        } else {
            streamRow<Store::bytes>(
                out, image.width,
                [in, &convert](std::uint8_t* chunk, std::int32_t first, std::int32_t count) {
                    convertRow<Source, Store>(chunk, in + std::ptrdiff_t{Source::bytes} * first,
                                              count, Store::bytes * count, convert);
                });
        }
    }
    if (streams) finishStreaming();
}

template <class Store>
bool readDirect(koImage& image, const std::uint8_t* pixelData, std::int64_t stride,
                int sourceBytes) {
    switch (sourceBytes) {
        case Source16::bytes: decodeRows<Source16, Store>(image, pixelData, stride); return true;
        case Source24::bytes: decodeRows<Source24, Store>(image, pixelData, stride); return true;
        case Source32::bytes: decodeRows<Source32, Store>(image, pixelData, stride); return true;
        default: return false;
    }
}

}  // namespace

bool readDirectGray(koImage& image, const std::uint8_t* pixelData, std::int64_t stride,
                    int sourceBytes) noexcept {
    return readDirect<PixelStore<GrayLayout>>(image, pixelData, stride, sourceBytes);
}

bool readDirectRgb(koImage& image, const std::uint8_t* pixelData, std::int64_t stride,
                   int sourceBytes) noexcept {
    return readDirect<PixelStore<RgbLayout>>(image, pixelData, stride, sourceBytes);
}

bool readDirectBgr(koImage& image, const std::uint8_t* pixelData, std::int64_t stride,
                   int sourceBytes) noexcept {
    return readDirect<PixelStore<BgrLayout>>(image, pixelData, stride, sourceBytes);
}

bool readDirectRgba(koImage& image, const std::uint8_t* pixelData, std::int64_t stride,
                    int sourceBytes) noexcept {
    return readDirect<PixelStore<RgbaLayout>>(image, pixelData, stride, sourceBytes);
}

bool readDirectBgra(koImage& image, const std::uint8_t* pixelData, std::int64_t stride,
                    int sourceBytes) noexcept {
    return readDirect<PixelStore<BgraLayout>>(image, pixelData, stride, sourceBytes);
}

}  // namespace kobmp
