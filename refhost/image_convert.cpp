// SPDX-License-Identifier: MIT
#include "refhost/image_convert.h"

#include <cstring>

#include <kobmp/kobmp.hpp>
#include "fileutil/format_text.h"
#include "refhost/errors.h"
#include "refhost/image_formats.h"
#include "refhost/images.h"

namespace refhost::detail {
namespace {

// Converts a picture between pixel formats by decoding each pixel into a neutral value and
// encoding that value in the target format; rows of equal format are copied whole. The request
// record is unpacked first, then destination, formats, source and size are checked before memory
// is taken. The new picture is built in a buffer of its own and installed last, so a refused call
// leaves the destination as it was, and source and destination may be one image.
constexpr const char* operation = "image convert";

// One pixel on its way between formats. Grey sources keep their 16-bit level, so that
// grey to grey loses nothing; their colour channels hold the 8-bit level.
struct Pixel {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;  // opaque where the source has no alpha
    std::uint16_t gray = 0;
    bool isGray = false;
};

// Low byte first whatever the machine's byte order, and with no need for an aligned address: bytes
// 0x34, 0x12 give 0x1234.
std::uint16_t loadWord(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

void storeWord(std::uint8_t* p, unsigned word) {
    p[0] = static_cast<std::uint8_t>(word);
    p[1] = static_cast<std::uint8_t>(word >> 8);
}

// 5- and 6-bit channels widen by repeating their top bits, so that full scale stays full.
std::uint8_t widen5(unsigned v) { return static_cast<std::uint8_t>(v << 3 | v >> 2); }
std::uint8_t widen6(unsigned v) { return static_cast<std::uint8_t>(v << 2 | v >> 4); }

Pixel grayPixel(std::uint16_t level) {
    Pixel pixel;
    pixel.isGray = true;
    pixel.gray = level;
    // The high byte serves as the 8-bit level: 0x1234 gives 0x12 in the colour channels, and the
    // low byte survives in gray alone.
    pixel.red = pixel.green = pixel.blue = static_cast<std::uint8_t>(level >> 8);
    return pixel;
}

Pixel readPixel(const PixelFormat& format, const std::uint8_t* p) {
    switch (format.kind) {
        // 257 is 0x101, so the byte fills both halves of the word: 0x80 becomes 0x8080 and 255
        // becomes 65535.
        case PixelKind::gray8: return grayPixel(static_cast<std::uint16_t>(p[0] * 257));
        case PixelKind::gray16: return grayPixel(loadWord(p));
        case PixelKind::rgb565: {
            const unsigned word = loadWord(p);
            Pixel pixel;
            pixel.red = widen5(word >> 11);
            pixel.green = widen6((word >> 5) & 0x3F);
            pixel.blue = widen5(word & 0x1F);
            return pixel;
        }
        case PixelKind::channels: {
            Pixel pixel;
            pixel.red = p[format.red];
            pixel.green = p[format.green];
            pixel.blue = p[format.blue];
            // Without this test, offset -1 would read the byte before the pixel.
            if (format.alpha >= 0) pixel.alpha = p[format.alpha];
            return pixel;
        }
    }
    return {};
}

// The host's colour-to-grey rule: weights 5, 9 and 2 sixteenths for red, green and blue,
// so the level needs no clamping and a grey colour keeps its level.
std::uint8_t grayOf(const Pixel& pixel) {
    if (pixel.isGray) return static_cast<std::uint8_t>(pixel.gray >> 8);
    // Pure red gives 5 * 255 = 1275, and 1275 >> 4 = 79; white gives 4080 >> 4 = 255.
    return static_cast<std::uint8_t>((5u * pixel.red + 9u * pixel.green + 2u * pixel.blue) >> 4);
}

void writePixel(const PixelFormat& format, const Pixel& pixel, std::uint8_t* p) {
    switch (format.kind) {
        case PixelKind::gray8: p[0] = grayOf(pixel); return;
        case PixelKind::gray16:
            // A grey source keeps all 16 bits; a colour has just an 8-bit level to spread, so 79
            // becomes 79 * 257 = 0x4F4F.
            storeWord(p, pixel.isGray ? pixel.gray : grayOf(pixel) * 257u);
            return;
        case PixelKind::rgb565:
            // Low bits are cut, not rounded, so a value widened by readPixel returns to the same 5
            // or 6 bits. Red 255, green 128, blue 0 pack to 0xFC00.
            storeWord(p, (pixel.red >> 3u) << 11 | (pixel.green >> 2u) << 5 | pixel.blue >> 3u);
            return;
        case PixelKind::channels:
            p[format.red] = pixel.red;
            p[format.green] = pixel.green;
            p[format.blue] = pixel.blue;
            if (format.alpha >= 0) p[format.alpha] = pixel.alpha;
            return;
    }
}

void convertRows(const koImage& source, const PixelFormat& from, std::uint8_t* pixels,
                 std::int32_t bytesPerLine, const PixelFormat& to) {
    for (std::int32_t y = 0; y < source.height; ++y) {
        // The row number is widened before the multiplication, because a row offset can pass 2^31
        // - 1.
        const std::uint8_t* in =
            source.pixels + static_cast<std::ptrdiff_t>(y) * source.bytesPerLine;
        std::uint8_t* out = pixels + static_cast<std::ptrdiff_t>(y) * bytesPerLine;
        if (from.code == to.code) {
            // Copies the pixels but not the row padding, since the two pictures may pad their rows
            // differently.
            std::memcpy(out, in, static_cast<std::size_t>(source.width) * from.bytes);
            continue;
        }
        for (std::int32_t x = 0; x < source.width; ++x) {
            const std::ptrdiff_t at = x;
            writePixel(to, readPixel(from, in + at * from.bytes), out + at * to.bytes);
        }
    }
}

// Why the source cannot be read; null when it can. A host image must also lie within
// the buffer the host gave it.
const char* sourceRefusal(HostState& state, const koImage* source, const PixelFormat* format) {
    if (source == nullptr) return "no source image";
    if (format == nullptr) return "the source has an unknown pixel format";
    if (source->width < 0 || source->height < 0) return "the source has a negative size";
    // An empty picture is accepted even with null pixels, as no row will be read.
    if (source->width == 0 || source->height == 0) return nullptr;
    const std::int64_t rowBytes = std::int64_t{source->width} * format->bytes;
    if (source->pixels == nullptr) return "the source has no pixels";
    if (source->bytesPerLine < rowBytes) return "the source's rows are shorter than its width";
    // A record that the host did not make has no known capacity, so its own figures stand.
    const HostImage* host = liveImage(state, source);
    // The last row counts without its padding: 10 x 3 pixels of 3 bytes in rows of 32 bytes reach
    // 2 * 32 + 30 = 94 bytes, not 96.
    const std::int64_t extent =
        std::int64_t{source->bytesPerLine} * (source->height - 1) + rowBytes;
    if (host != nullptr && extent > host->capacity) {
        return "the source is larger than its pixel buffer";
    }
    return nullptr;
}

}  // namespace

bool convertImage(HostState& state, koImage* destination, const koImage* source,
                  std::int32_t format, std::int32_t width, std::int32_t height) {
    HostImage* target = liveImage(state, destination);
    if (target == nullptr) {
        raiseError(koerr::invalidArgument, "refhost: image convert: unknown destination image");
        return false;
    }
    const PixelFormat* to = findPixelFormat(format);
    if (to == nullptr) {
        raiseError(koerr::invalidArgument,
                   fileutil::formatText("refhost: image convert: unknown pixel format %d", format));
        return false;
    }
    const PixelFormat* from = source != nullptr ? findPixelFormat(source->format) : nullptr;
    if (const char* refusal = sourceRefusal(state, source, from)) {
        raiseError(koerr::invalidArgument,
                   fileutil::formatText("refhost: image convert: %s", refusal));
        return false;
    }
    // convertRows walks the source's size while the buffer is sized from width and height, so the
    // two must agree.
    if (width != source->width || height != source->height) {
        raiseError(koerr::invalidArgument,
                   fileutil::formatText(
                       "refhost: image convert: %d x %d differs from the source's %d x %d; the "
                       "host converts, it does not scale",
                       width, height, source->width, source->height));
        return false;
    }
    ImageGeometry geometry;
    std::uint8_t* pixels = nullptr;
    if (!imageGeometry(state, *to, width, height, geometry, operation) ||
        !allocatePixels(state, geometry.bufferSize, pixels, operation)) {
        return false;
    }
    if (pixels != nullptr) convertRows(*source, *from, pixels, geometry.bytesPerLine, *to);
    // Read before the destination changes: it may be the source itself.
    const std::int32_t xResolution = source->xResolution;
    const std::int32_t yResolution = source->yResolution;
    // Frees the destination's old buffer, which is the one just read when an image is converted
    // into itself, so it must follow convertRows.
    installPixels(*target, format, width, height, geometry, pixels);
    target->xResolution = xResolution;
    target->yResolution = yResolution;
    return true;
}

std::int32_t serveImageConvert(HostState& state, void* parameter, std::string&) {
    auto* record = static_cast<koImageConvert*>(parameter);
    if (record == nullptr) {
        return failWith(koerr::invalidArgument, "refhost: image convert: null record");
    }
    return convertImage(state, record->destination, record->source, record->format, record->width,
                        record->height)
               ? 1
               : 0;
}

}  // namespace refhost::detail
