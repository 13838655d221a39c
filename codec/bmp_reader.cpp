// SPDX-License-Identifier: MIT
#include "codec/bmp_reader.h"

#include <algorithm>

#include <kobmp/kobmp.hpp>
#include "codec/bmp_layout.h"
#include "codec/checked_math.h"
#include "codec/index_colors.h"
#include "codec/pixel_layout.h"
#include "codec/rle_decoder.h"
#include "codec/row_decoder.h"
#include "host/error_report.h"
#include "host/host_services.h"

namespace kobmp {
namespace {

// What the reader takes from the headers once they have passed their checks.
struct BmpFile {
    int depth = 0;
    std::int32_t compression = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    const std::uint8_t* palette = nullptr;
    std::int32_t paletteLength = 0;  // n: 0 or less means no usable entry
    std::int64_t effectiveSize = 0;  // bytes of pixel data the decoders may read
    const std::uint8_t* pixelData = nullptr;
};

bool isSupportedDepth(int depth) {
    switch (depth) {
        case 1:
        case 4:
        case 8:
        case 16:
        case 24:
        case 32: return true;
        default: return false;
    }
}

bool hasPalette(int depth) { return bmp::paletteMaximum(depth) > 0; }

// A signed comparison on purpose: a negative biClrUsed becomes the length, and leaves
// the file without usable palette entries.
std::int32_t paletteLength(int depth, std::int32_t colorsUsed) {
    const std::int32_t maximum = bmp::paletteMaximum(depth);
    return colorsUsed != 0 && colorsUsed < maximum ? colorsUsed : maximum;
}

// The palette follows the information header. Files with a larger header than the
// classic 40 bytes (108 and 124 are common) keep their palette behind it, so reading it
// at byte 54 would take header fields for colours. biSize is unsigned and widened, so a
// huge value pushes the palette past the file's end instead of wrapping before it.
std::int64_t paletteOffset(const std::uint8_t* data) {
    const std::int64_t infoSize = bmp::load32(data + bmp::biSize);
    return infoSize > bmp::infoHeaderSize ? bmp::fileHeaderSize + infoSize : bmp::headersSize;
}

// Saturates instead of wrapping: only its comparison with the file length matters.
std::int64_t minimumDataSize(int depth, std::int32_t width, std::int32_t height) {
    return saturatingProduct(bmp::rowSize(depth, width), height);
}

// The fixed header fields, in the order they are checked; the first defect is reported.
bool checkHeaders(const std::uint8_t* data, BmpFile& file) {
    if (bmp::load16(data + bmp::bfType) != bmp::fileType) {
        reportError(koerr::invalidData, L"[kobmp] (header.bfType != 0x4D42)");
        return false;
    }
    file.depth = bmp::load16(data + bmp::biBitCount);
    if (!isSupportedDepth(file.depth)) {
        reportError(koerr::invalidData, L"[kobmp] (biBitCount=%i; supported: 1,4,8,24,32)",
                    file.depth);
        return false;
    }
    const int planes = bmp::load16(data + bmp::biPlanes);
    if (planes != bmp::planes) {
        reportError(koerr::invalidData, L"[kobmp] (biPlanes=%i; supported: 1)", planes);
        return false;
    }
    file.compression = bmp::loadSigned32(data + bmp::biCompression);
    if (file.compression < bmp::compressionRgb || file.compression > bmp::compressionRle4) {
        reportError(koerr::invalidData, L"[kobmp] (biCompression=%i; supported: %i,%i,%i)",
                    file.compression, bmp::compressionRgb, bmp::compressionRle8,
                    bmp::compressionRle4);
        return false;
    }
    file.width = bmp::loadSigned32(data + bmp::biWidth);
    if (file.width < 0) {
        reportError(koerr::invalidData, L"[kobmp] (width=%i)", file.width);
        return false;
    }
    file.height = bmp::loadSigned32(data + bmp::biHeight);
    if (file.height < 0) {
        reportError(koerr::invalidData, L"[kobmp] (height=%i)", file.height);
        return false;
    }
    return true;
}

bool checkPalette(const std::uint8_t* data, std::int32_t length, BmpFile& file) {
    const std::int64_t offset = paletteOffset(data);
    file.paletteLength = paletteLength(file.depth, bmp::loadSigned32(data + bmp::biClrUsed));
    const std::int64_t paletteBytes = wide(file.paletteLength) * bmp::paletteEntrySize;
    if (length < offset + paletteBytes) {
        reportError(koerr::invalidData, L"[kobmp] (srclen/%i/ < header/%i/+palette/%i/)", length,
                    clampToInt32(offset), clampToInt32(paletteBytes));
        return false;
    }
    // Without usable entries the palette may lie past the end: it is never read then.
    file.palette = data + std::min<std::int64_t>(offset, length);
    return true;
}

bool checkPixelData(const std::uint8_t* data, std::int32_t length, BmpFile& file) {
    const std::int32_t sizeImage = bmp::loadSigned32(data + bmp::biSizeImage);
    file.effectiveSize =
        file.compression == bmp::compressionRgb
            ? std::max(wide(sizeImage), minimumDataSize(file.depth, file.width, file.height))
            : wide(sizeImage);
    if (file.effectiveSize < 0) {
        reportError(koerr::invalidData, L"[kobmp] (biSizeImage/%i/ < 0)",
                    clampToInt32(file.effectiveSize));
        return false;
    }
    const std::int32_t pixelOffset = bmp::loadSigned32(data + bmp::bfOffBits);
    if (pixelOffset <= 0 || !rangeWithin(pixelOffset, file.effectiveSize, length)) {
        reportError(koerr::invalidData, L"[kobmp] (0 < pixelpos/%i/ <= length/%i/)", pixelOffset,
                    length);
        return false;
    }
    file.pixelData = data + pixelOffset;
    return true;
}

// Entries 0 to n - 1 with equal channels; no usable entry at all counts as grey too.
bool isGrayPalette(const std::uint8_t* palette, std::int32_t n) {
    for (std::int32_t i = 0; i < n; ++i) {
        const std::uint8_t* entry = palette + i * bmp::paletteEntrySize;
        if (entry[0] != entry[1] || entry[1] != entry[2]) return false;
    }
    return true;
}

bool decodeDirect(koImage& image, const BmpFile& file) {
    if (file.compression != bmp::compressionRgb) {
        reportError(koerr::invalidData, L"[kobmp] (header.biCompression/%i/ != RGB/%i/)",
                    file.compression, bmp::compressionRgb);
        return false;
    }
    const int sourceBytes = file.depth / 8;
    const std::int64_t stride = bmp::rowSize(file.depth, file.width);
    switch (image.format) {
        case PF_GRAY8: return readDirectGray(image, file.pixelData, stride, sourceBytes);
        case PF_RGB24: return readDirectRgb(image, file.pixelData, stride, sourceBytes);
        case PF_BGR24: return readDirectBgr(image, file.pixelData, stride, sourceBytes);
        case PF_RGBA32: return readDirectRgba(image, file.pixelData, stride, sourceBytes);
        case PF_BGRA32: return readDirectBgra(image, file.pixelData, stride, sourceBytes);
        default:
            reportError(koerr::invalidData, L"[kobmp] (format=%i?)", image.format);
            return false;
    }
}

bool decodeRunLength(koImage& image, const BmpFile& file) {
    const bool paired = (file.compression == bmp::compressionRle8 && file.depth == 8) ||
                        (file.compression == bmp::compressionRle4 && file.depth == 4);
    if (!paired) {
        reportError(koerr::invalidArgument, L"[kobmp] (biCompression=%i; biBitCount=%i!)",
                    file.compression, file.depth);
        return false;
    }
    // Held within the file by checkPixelData, so it fits.
    const auto budget = static_cast<std::int32_t>(file.effectiveSize);
    if (image.format == PF_GRAY8) {
        return readRleGray(image, file.pixelData, file.depth, budget, file.palette,
                           file.paletteLength);
    }
    if (const PixelOrder* order = findPixelOrder(image.format)) {
        return readRleColor(image, *order, file.pixelData, file.depth, budget, file.palette,
                            file.paletteLength);
    }
    reportError(koerr::invalidArgument, L"[kobmp] (biCompression=%i, biBitCount=%i)",
                file.compression, file.depth);
    return false;
}

bool decodeIndexed(koImage& image, const BmpFile& file) {
    if (image.format == PF_GRAY8) {
        return readIndexedGray(image, file.pixelData, file.depth, file.effectiveSize, file.palette,
                               file.paletteLength);
    }
    if (const PixelOrder* order = findPixelOrder(image.format)) {
        return readIndexedColor(image, *order, file.pixelData, file.depth, file.effectiveSize,
                                file.palette, file.paletteLength);
    }
    reportError(koerr::invalidArgument, L"[kobmp] (format=%i; supported: %i,%i,%i,%i,%i)",
                image.format, PF_GRAY8, PF_RGB24, PF_BGR24, PF_RGBA32, PF_BGRA32);
    return false;
}

// The decoder is chosen by the format the host gave the image, which is normally the
// one asked for.
bool decode(koImage& image, const BmpFile& file) {
    if (!hasPalette(file.depth)) return decodeDirect(image, file);
    if (file.compression != bmp::compressionRgb) return decodeRunLength(image, file);
    return decodeIndexed(image, file);
}

}  // namespace

bool readBmp(const std::uint8_t* data, std::int32_t length, koImage* image,
             std::int32_t wantedFormat) noexcept {
    if (data == nullptr || length < bmp::headersSize || image == nullptr) {
        reportError(koerr::invalidArgument, L"[kobmp]");
        return false;
    }
    BmpFile file;
    if (!checkHeaders(data, file)) return false;
    if (hasPalette(file.depth)) {
        if (!checkPalette(data, length, file)) return false;
    } else {
        file.palette = data + bmp::headersSize;
    }
    if (!checkPixelData(data, length, file)) return false;

    const bool grayFile = hasPalette(file.depth) && isGrayPalette(file.palette, file.paletteLength);
    const std::int32_t baseFormat = grayFile ? PF_GRAY8 : PF_BGR24;
    const std::int32_t naturalFormat = file.depth == 32 ? PF_BGRA32 : baseFormat;
    const std::int32_t finalFormat = wantedFormat != 0 ? wantedFormat : naturalFormat;
    // Other formats are the host's: decode in the base format, then have it converted.
    const std::int32_t creationFormat = isCodecFormat(finalFormat) ? finalFormat : baseFormat;

    if (!host::sizeImage(image, creationFormat, file.width, file.height)) return false;
    // The decoders read the file by the image's size: a host that sized it otherwise (one
    // that rounds sizes up) would have them read past the file's pixel data.
    if (image->width != file.width || image->height != file.height) {
        reportError(koerr::invalidArgument, L"[kobmp] (image sized %i x %i, not %i x %i)",
                    image->width, image->height, file.width, file.height);
        return false;
    }
    image->xResolution = bmp::loadSigned32(data + bmp::biXPelsPerMeter);
    image->yResolution = bmp::loadSigned32(data + bmp::biYPelsPerMeter);
    if (!hasPixels(*image)) return true;

    if (!decode(*image, file)) return false;
    if (image->format == finalFormat) return true;
    return host::convertImage(image, image, finalFormat, image->width, image->height);
}

}  // namespace kobmp
