// The five direct-colour decoders: one row loop, varied by how a file pixel is read
// (16, 24 or 32 bits) and how an image pixel is stored (the target format).
#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif

#include "codec/bmp_layout.h"
#include "codec/byte_copy.h"
#include "codec/pixel_layout.h"
#include "codec/row_decoder.h"
#include "codec/row_order.h"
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

// Red and blue change places: the file's blue-green-red order to the host's
// red-green-blue. With SSSE3 (checked when the module runs) byte shuffles do 16 pixels
// of 3 bytes or 4 of 4 bytes at a time; the pixels they leave are the caller's.
#if defined(__x86_64__) || defined(__i386__)
// Shuffle masks for 16 pixels of 3 bytes, 48 bytes in three blocks: output block k takes
// from input block j the bytes that mask k * 3 + j names (0x80: none).
struct SwapMasks {
    std::uint8_t bytes[9][16];
};

constexpr SwapMasks swapMasks() {
    SwapMasks masks{};
    for (int out = 0; out < 48; ++out) {
        const int from = out / 3 * 3 + (2 - out % 3);
        for (int block = 0; block < 3; ++block) {
            const bool inside = from / 16 == block;
            masks.bytes[out / 16 * 3 + block][out % 16] =
                inside ? static_cast<std::uint8_t>(from % 16) : std::uint8_t{0x80};
        }
    }
    return masks;
}

inline constexpr SwapMasks swapMasks24 = swapMasks();

[[gnu::target("ssse3")]] inline __m128i maskAt(int index) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(swapMasks24.bytes[index]));
}

template <int Bytes>
[[gnu::target("ssse3")]] std::int32_t swapRedBlueShuffled(std::uint8_t* out, const std::uint8_t* in,
                                                          std::int32_t width) {
    std::int32_t x = 0;
    if constexpr (Bytes == 3) {
        __m128i masks[9];
        for (int i = 0; i < 9; ++i) masks[i] = maskAt(i);
        // Four pixels from each 16 bytes at 12-byte steps: one shuffle each, where whole
        // blocks below take seven for 16 pixels. Each store's last 4 bytes are the next
        // one's first, so 16 pixels go out this way only while two more follow them.
        const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 12, 13, 14, 15);
        for (; x + 16 <= width - 2; x += 16) {
            for (int k = 0; k < 4; ++k) {
                const __m128i pixels =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * x + 12 * k));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * x + 12 * k),
                                 _mm_shuffle_epi8(pixels, order));
            }
        }
        for (; x + 16 <= width; x += 16) {
            const auto* from = reinterpret_cast<const __m128i*>(in + 3 * x);
            const __m128i blocks[3] = {_mm_loadu_si128(from), _mm_loadu_si128(from + 1),
                                       _mm_loadu_si128(from + 2)};
            auto* to = reinterpret_cast<__m128i*>(out + 3 * x);
            for (int k = 0; k < 3; ++k) {
                __m128i result = _mm_setzero_si128();
                for (int j = 0; j < 3; ++j) {
                    if (j < k - 1 || j > k + 1) continue;  // no byte of block j lands in block k
                    result = _mm_or_si128(result, _mm_shuffle_epi8(blocks[j], masks[k * 3 + j]));
                }
                _mm_storeu_si128(to + k, result);
            }
        }
    } else {
        const __m128i order = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
        for (; x + 4 <= width; x += 4) {
            const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * x));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x),
                             _mm_shuffle_epi8(pixels, order));
        }
    }
    return x;
}

inline bool hasShuffles() {
    static const bool shuffles = __builtin_cpu_supports("ssse3");
    return shuffles;
}

template <int Bytes>
std::int32_t swapRedBlue(std::uint8_t* out, const std::uint8_t* in, std::int32_t width) {
    return hasShuffles() ? swapRedBlueShuffled<Bytes>(out, in, width) : 0;
}

// Where a shuffle takes each byte of four target pixels from four pixels held as blue,
// green, red, alpha (0x80: none; bytes past the four 3-byte pixels are never kept).
template <class Layout>
constexpr std::array<std::uint8_t, 16> fromBgraMask() {
    std::array<std::uint8_t, 16> mask{};
    for (auto& byte : mask) byte = 0x80;
    for (int k = 0; k < 4; ++k) {
        mask[k * Layout::size + Layout::blue] = static_cast<std::uint8_t>(4 * k);
        mask[k * Layout::size + Layout::green] = static_cast<std::uint8_t>(4 * k + 1);
        mask[k * Layout::size + Layout::red] = static_cast<std::uint8_t>(4 * k + 2);
        if constexpr (Layout::hasAlpha) {
            mask[k * Layout::size + Layout::alpha] = static_cast<std::uint8_t>(4 * k + 3);
        }
    }
    return mask;
}

template <class Layout>
inline constexpr std::array<std::uint8_t, 16> fromBgra = fromBgraMask<Layout>();

// 5-5-5 words to colour pixels 8 at a time: the channels are cut out of 16-bit lanes and
// interleaved into blue-green-red-alpha pixels, which a shuffle puts in the target's
// order. 3-byte pixels go out in 16-byte stores, whose last 4 bytes the next pixels
// overwrite, so a block goes out only while two more pixels follow it in the row.
template <class Layout>
[[gnu::target("ssse3")]] std::int32_t expandWordsShuffled(std::uint8_t* out, const std::uint8_t* in,
                                                          std::int32_t width) {
    const __m128i channel = _mm_set1_epi16(0xF8);
    const __m128i alpha = _mm_set1_epi16(static_cast<short>(opaque << 8));
    const __m128i order =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(fromBgra<Layout>.data()));
    const std::int32_t wide = Layout::size == 3 ? width - 2 : width;
    std::int32_t x = 0;
    for (; x + 8 <= wide; x += 8) {
        const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * x));
        const __m128i blue = _mm_and_si128(_mm_slli_epi16(words, 3), channel);
        const __m128i green = _mm_and_si128(_mm_srli_epi16(words, 2), channel);
        const __m128i red = _mm_and_si128(_mm_srli_epi16(words, 7), channel);
        const __m128i blueGreen = _mm_or_si128(blue, _mm_slli_epi16(green, 8));
        const __m128i redAlpha = _mm_or_si128(red, alpha);
        std::uint8_t* at = out + std::ptrdiff_t{Layout::size} * x;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at),
                         _mm_shuffle_epi8(_mm_unpacklo_epi16(blueGreen, redAlpha), order));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 4 * Layout::size),
                         _mm_shuffle_epi8(_mm_unpackhi_epi16(blueGreen, redAlpha), order));
    }
    return x;
}

template <class Layout>
std::int32_t expandWords(std::uint8_t* out, const std::uint8_t* in, std::int32_t width) {
    return hasShuffles() ? expandWordsShuffled<Layout>(out, in, width) : 0;
}
#else
template <int Bytes>
std::int32_t swapRedBlue(std::uint8_t*, const std::uint8_t*, std::int32_t) {
    return 0;
}

template <class Layout>
std::int32_t expandWords(std::uint8_t*, const std::uint8_t*, std::int32_t) {
    return 0;
}
#endif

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
        if constexpr (swapsRedBlue<Source, Store>) x = swapRedBlue<Source::bytes>(out, in, width);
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
