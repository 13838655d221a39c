// SPDX-License-Identifier: MIT
// Random pictures saved through the module entry with the reference host. The input
// chooses, byte by byte from the front: the image (format, size, row padding, a palette
// of about 1, 2, 16, 17, 256 or 257 colours and runs of them), an option list or none, a
// caller buffer of some size or none, the request, and a host call to fail or none. A
// save must return 1 with a complete file in the output slot that the module's own
// reader loads back to the same pixels, or 0 with an error standing and the slot as it
// was; and nothing of the host's may outlive the request.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <kobmp/kobmp.hpp>
#include <kobmp/refhost.h>
#include "codec/any_kind_reader.h"
#include "codec/bmp_layout.h"
#include "codec/bmp_reader.h"
#include "codec/header_writer.h"
#include "codec/pixel_layout.h"
#include "module/module_entry.h"

namespace {

namespace bmp = kobmp::bmp;
using Bytes = std::vector<std::uint8_t>;
using Color = std::array<std::uint8_t, 4>;  // blue, green, red, alpha

constexpr std::uint8_t bufferFill = 0xA5;
constexpr std::int32_t guardBytes = 16;

void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "save_fuzzer: %s\n", what);
    std::abort();
}

// The host call to fail, counted among the calls that obtain something from the host;
// 0 for none. A failed release would leave the host's object alive whatever the module
// did, so releases, frees and reports are never chosen.
long acquisitionsToFailure = 0;

bool acquires(std::uint32_t code, const void* parameter) {
    switch (code) {
        case kofn::memory: return static_cast<const koMemoryRequest*>(parameter)->block == nullptr;
        case kofn::childFind:
        case kofn::valueRead:
        case kofn::imageCreate:
        case kofn::imageConvert: return true;
        default: return false;
    }
}

std::int32_t faultingHost(std::uintptr_t handle, std::uint32_t code, void* parameter) {
    if (acquisitionsToFailure > 0 && acquires(code, parameter) && --acquisitionsToFailure == 0) {
        refhost::Host::instance().failNthCall(1);
    }
    return refhost::ko_call(handle, code, parameter);
}

bool installHost() {
    refhost::Host::instance().setLogging(false);
    koInstallHost install{faultingHost};
    return kobmp::moduleEntry(koNoHandle, kofn::installHost, &install) == 1;
}

// Choices read from the front of the input; past its end every choice is 0.
class Choices {
public:
    Choices(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    // 0 to count - 1.
    std::uint32_t below(std::uint32_t count) {
        std::uint32_t value = take();
        if (count > 256) value |= take() << 8;
        return count == 0 ? 0 : value % count;
    }
    bool flag() { return below(2) == 1; }

private:
    std::uint32_t take() { return used_ < size_ ? data_[used_++] : 0; }
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t used_ = 0;
};

constexpr std::int32_t formats[] = {PF_GRAY8,  PF_RGB24,           PF_BGR24,          PF_RGBA32,
                                    PF_BGRA32, refhost::PF_GRAY16, refhost::PF_RGB565};
constexpr int colorCounts[] = {1, 2, 3, 15, 16, 17, 255, 256, 257};

int pixelBytes(std::int32_t format) {
    return kobmp::isCodecFormat(format) ? kobmp::bytesPerPixel(format) : 2;
}

void storePixel(std::int32_t format, const Color& color, std::uint8_t* pixel) {
    const auto [blue, green, red, alpha] = color;
    switch (format) {
        case PF_GRAY8: pixel[0] = blue; return;
        case PF_RGB24: pixel[0] = red, pixel[1] = green, pixel[2] = blue; return;
        case PF_BGR24: pixel[0] = blue, pixel[1] = green, pixel[2] = red; return;
        case PF_RGBA32: pixel[0] = red, pixel[1] = green, pixel[2] = blue, pixel[3] = alpha; return;
        case PF_BGRA32: pixel[0] = blue, pixel[1] = green, pixel[2] = red, pixel[3] = alpha; return;
        default: pixel[0] = blue, pixel[1] = green; return;  // the host's 16-bit formats
    }
}

std::vector<Color> paletteOf(Choices& choices) {
    const int count = choices.flag() ? colorCounts[choices.below(std::size(colorCounts))]
                                     : 1 + static_cast<int>(choices.below(300));
    const bool translucent = choices.flag();
    std::vector<Color> palette;
    for (int i = 0; i < count; ++i) {
        // Distinct by construction; the input may still make some equal.
        const auto low = static_cast<std::uint8_t>(i), high = static_cast<std::uint8_t>(i >> 8);
        palette.push_back(
            {low, static_cast<std::uint8_t>(high ^ choices.below(256)),
             static_cast<std::uint8_t>(choices.below(256)),
             translucent ? static_cast<std::uint8_t>(choices.below(256)) : std::uint8_t{255}});
    }
    return palette;
}

struct Geometry {
    std::int32_t width;
    std::int32_t height;
};

// Mostly small pictures; now and then rows long enough for runs beyond 255 pixels, or
// for RLE8 streams that would not fit their work block.
Geometry geometryOf(Choices& choices) {
    const auto pick = [&](std::uint32_t count) {
        return static_cast<std::int32_t>(choices.below(count));
    };
    switch (choices.below(4)) {
        case 0: return {pick(600), pick(13)};
        case 1: return {5000 + pick(4000), pick(4)};
        default: return {pick(41), pick(13)};
    }
}

// The palette's colours in runs chosen by the input, or cycling through all of them
// (so that no colour ever repeats); with many colours every one is used once first,
// so that counts of 256 and 257 are reached.
void paintPixels(Choices& choices, koImage& image, const std::vector<Color>& palette) {
    const bool cycling = choices.flag();
    const bool everyColorFirst = palette.size() > 200;
    std::size_t pixel = 0;
    std::uint32_t runLeft = 0;
    std::size_t color = 0;
    for (std::int32_t y = 0; y < image.height; ++y) {
        for (std::int32_t x = 0; x < image.width; ++x, ++pixel) {
            if (cycling || (everyColorFirst && pixel < palette.size())) {
                color = pixel % palette.size();
            } else if (runLeft-- == 0) {
                runLeft = choices.flag() ? choices.below(300) : choices.below(9);
                color = choices.below(static_cast<std::uint32_t>(palette.size()));
            }
            storePixel(image.format, palette[color],
                       imageRow(image, y) + x * pixelBytes(image.format));
        }
    }
}

koImage* imageOf(Choices& choices) {
    refhost::Host& host = refhost::Host::instance();
    const std::int32_t format = formats[choices.below(std::size(formats))];
    const Geometry size = geometryOf(choices);
    host.setRowPadding(1 << choices.below(4), static_cast<int>(choices.below(8)));
    koImage* image = host.createImage();
    require(host.sizeImage(image, format, size.width, size.height),
            "the host could not size an image");
    image->xResolution = static_cast<std::int32_t>(choices.below(65536)) - 32768;
    image->yResolution = static_cast<std::int32_t>(choices.below(65536));
    paintPixels(choices, *image, paletteOf(choices));
    return image;
}

koVariant* optionsOf(Choices& choices) {
    if (!choices.flag()) return nullptr;
    refhost::Host& host = refhost::Host::instance();
    koVariant* list = host.createList();
    for (const std::uint32_t id : {koOptionForce24bpp, koOptionEnableRle, koOptionAlphaV5}) {
        if (!choices.flag()) continue;
        koVariant* child = host.createInteger(id, static_cast<std::int32_t>(choices.below(3)));
        host.addChild(list, child);
        host.releaseValue(child);
    }
    return list;
}

// The headers agree with each other, with the picture and with the length.
void requireCompleteFile(const std::uint8_t* file, std::int32_t length, const koImage& image) {
    require(length >= bmp::headersSize, "a saved file is shorter than its headers");
    const std::int32_t colors = bmp::loadSigned32(file + bmp::biClrUsed);
    const std::int32_t offset = bmp::loadSigned32(file + bmp::bfOffBits);
    const std::uint16_t bitCount = bmp::load16(file + bmp::biBitCount);
    const std::int32_t compression = bmp::loadSigned32(file + bmp::biCompression);
    require(bmp::load16(file + bmp::bfType) == bmp::fileType, "bfType");
    require(bmp::loadSigned32(file + bmp::bfSize) == length, "bfSize is not the length");
    require(bmp::loadSigned32(file + bmp::biWidth) == image.width, "biWidth");
    require(bmp::loadSigned32(file + bmp::biHeight) == image.height, "biHeight");
    // The V5 form of a picture with alpha: 32 bits in bit fields behind a 124-byte header.
    const bool alphaForm = bmp::loadSigned32(file + bmp::biSize) == kobmp::alphaInfoHeaderSize;
    if (alphaForm) {
        require(bitCount == 32 && compression == bmp::compressionBitFields && colors == 0,
                "the alpha form is 32 bits in bit fields without a palette");
        require(offset == kobmp::alphaPixelDataOffset, "bfOffBits of the alpha form");
        require(length - offset == image.height * bmp::rowSize(bitCount, image.width),
                "the alpha form's pixel data of the wrong size");
        return;
    }
    require(colors >= 0 && colors <= bmp::paletteMaximum(bitCount), "biClrUsed");
    require(offset == bmp::headersSize + 4 * colors, "bfOffBits");
    require(bmp::loadSigned32(file + bmp::biSizeImage) == length - offset, "biSizeImage");
    require(compression == bmp::compressionRgb ||
                (compression == bmp::compressionRle8 && bitCount == 8) ||
                (compression == bmp::compressionRle4 && bitCount == 4),
            "compression");
    if (compression == bmp::compressionRgb) {
        require(length - offset == image.height * bmp::rowSize(bitCount, image.width),
                "uncompressed pixel data of the wrong size");
    }
}

// Codec formats come back as they were; alpha only where the file keeps it.
void requireLoadsBack(const std::uint8_t* file, std::int32_t length, const koImage& image) {
    refhost::Host& host = refhost::Host::instance();
    koImage* loaded = host.createImage();
    const std::int32_t wanted = kobmp::isCodecFormat(image.format) ? image.format : 0;
    // The V5 form is read by the load of every kind; the others by the classic load too.
    const bool alphaForm = bmp::loadSigned32(file + bmp::biSize) == kobmp::alphaInfoHeaderSize;
    require(alphaForm ? kobmp::readAnyBmp(file, length, loaded, wanted)
                      : kobmp::readBmp(file, length, loaded, wanted),
            "a saved file does not load");
    require(loaded->width == image.width && loaded->height == image.height,
            "a saved file loads with another size");
    if (wanted != 0) {
        const int size = kobmp::bytesPerPixel(image.format);
        const bool keepsAlpha = bmp::load16(file + bmp::biBitCount) != 24;
        for (std::int32_t y = 0; y < image.height; ++y) {
            for (std::int32_t x = 0; x < image.width; ++x) {
                const std::uint8_t* before = imageRow(image, y) + x * size;
                const std::uint8_t* after = imageRow(*loaded, y) + x * size;
                const int compared = size == 4 && !keepsAlpha ? 3 : size;
                require(std::memcmp(before, after, compared) == 0,
                        "a saved file loads back to other pixels");
            }
        }
    }
    host.releaseImage(loaded);
}

struct Request {
    std::uint32_t code;
    std::int32_t fileFormat;
};

Request requestOf(Choices& choices) {
    switch (choices.below(4)) {
        case 0: return {kofn::bmpSaveDefault, 1};
        case 1: return {kofn::bmpSave, static_cast<std::int32_t>(choices.below(3))};
        default: return {kofn::bmpSave, 1};
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool installed = installHost();
    require(installed, "the host could not be installed");
    refhost::Host& host = refhost::Host::instance();
    const refhost::LiveCounts before = host.live();

    Choices choices(data, size);
    koImage* image = imageOf(choices);
    koVariant* options = optionsOf(choices);
    const bool withBuffer = choices.flag();
    const auto capacity =
        static_cast<std::int32_t>(withBuffer ? choices.below(65536) * (1 + choices.below(2)) : 0);
    // Guard bytes behind the caller's buffer show a write past its length.
    Bytes buffer(static_cast<std::size_t>(capacity) + guardBytes, bufferFill);
    const Request request = requestOf(choices);
    const long failingAcquisition = choices.flag() ? 1 + choices.below(6) : 0;

    void* output = withBuffer ? buffer.data() : nullptr;
    std::int32_t length = capacity;
    koSaveRequest save{image, &output, &length, request.fileFormat, options};
    host.clearError();
    acquisitionsToFailure = failingAcquisition;
    const std::int32_t result = kobmp::moduleEntry(koNoHandle, request.code, &save);
    acquisitionsToFailure = 0;
    host.clearFaults();

    if (result == 1) {
        require(request.fileFormat == 1, "a save of another file format succeeded");
        require(output != nullptr, "a successful save left no output");
        if (withBuffer) {
            require(output == buffer.data(), "a save replaced the caller's buffer");
            require(length <= capacity, "a save claims more than the caller's buffer");
        }
        const auto* file = static_cast<const std::uint8_t*>(output);
        requireCompleteFile(file, length, *image);
        requireLoadsBack(file, length, *image);
        if (!withBuffer) host.freeBlock(output);
    } else {
        require(result == 0, "a save returned neither 1 nor 0");
        require(host.currentError().code != 0, "a failed save left no error standing");
        require(output == (withBuffer ? buffer.data() : nullptr), "a failed save moved the output");
        require(length == capacity, "a failed save changed the length");
        for (std::uint8_t byte : buffer)
            require(byte == bufferFill, "a failed save wrote into the buffer");
    }
    for (std::int32_t i = 0; i < guardBytes; ++i) {
        require(buffer[static_cast<std::size_t>(capacity + i)] == bufferFill,
                "a save wrote past the buffer");
    }
    if (options != nullptr) host.releaseValue(options);
    host.releaseImage(image);
    require(host.live() == before, "a save left host objects alive");
    return 0;
}
