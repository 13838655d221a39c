// SPDX-License-Identifier: MIT
#include "codec/any_kind_reader.h"

#include "codec/bit_field_decoder.h"
#include "codec/bmp_layout.h"
#include "codec/deep_color_decoder.h"
#include "codec/file_description.h"
#include "codec/huffman_1d_decoder.h"
#include "codec/palette_decoder.h"
#include "codec/pixel_layout.h"
#include "codec/rle24_decoder.h"
#include "codec/rle_decoder.h"
#include "codec/rle_with_alpha.h"
#include "codec/row_decoder.h"
#include "codec/row_order.h"
#include "codec/two_bit_decoder.h"
#include "host/error_report.h"
#include "host/host_services.h"

namespace kobmp {
namespace {

// The fourth bytes of a 32- or 64-bit file without masks are alpha, as the module's own
// saves write it; where every one is 0 the file has none and its pixels are opaque, as
// other readers take such files.
bool alphaAllZero(const std::uint8_t* pixels, const koBmpInfo& info) {
    const int pixelBytes = info.depth / 8;
    const int alphaBytes = info.depth == 64 ? 2 : 1;
    const std::int64_t stride = bmp::rowSize(info.depth, info.width);
    for (std::int32_t k = 0; k < info.height; ++k) {
        // At 64 bits alpha is the last two of eight bytes, at 32 bits the last of four, so row
        // starts at byte 6 or 3 of its first pixel. With one alpha byte, alpha[alphaBytes - 1] is
        // alpha[0] again, so one test serves both depths.
        const std::uint8_t* row = pixels + stride * k + (pixelBytes - alphaBytes);
        for (std::int32_t x = 0; x < info.width; ++x) {
            const std::uint8_t* alpha = row + std::ptrdiff_t{pixelBytes} * x;
            if (alpha[0] != 0 || alpha[alphaBytes - 1] != 0) return false;
        }
    }
    return true;
}

// The format the image has, not the one asked for, picks the decoder. A format without a pixel
// order gives false with no report here; readAnyBmp words the error.
bool readRunLength(koImage& image, const FileDescription& file, const std::uint8_t* pixels) {
    const koBmpInfo& info = file.info;
    // The stream is read no further than the file goes, which fits in 32 bits.
    const auto budget = static_cast<std::int32_t>(info.pixelDataLength);
    const PixelOrder* order = findPixelOrder(image.format);
    if (order == nullptr) return false;
    if (order->hasAlpha()) return readRleWithAlpha(image, pixels, info.depth, budget, file.palette);
    if (order->isGray()) {
        return readRleGray(image, pixels, info.depth, budget, file.palette.bytes(),
                           file.palette.length);
    }
    return readRleColor(image, *order, pixels, info.depth, budget, file.palette.bytes(),
                        file.palette.length);
}

// Depths without a case of their own, 16 among them, go to readBitFields with the masks of the
// description; it returns false for a depth other than 16 or 32.
bool readUncompressed(koImage& image, const FileDescription& file, const std::uint8_t* pixels) {
    const koBmpInfo& info = file.info;
    switch (info.depth) {
        case 1:
        case 4:
        case 8: return readIndexed(image, pixels, info.depth, info.pixelDataLength, file.palette);
        case 2: return readTwoBit(image, pixels, file.palette);
        case 24: {
            // The lookup only tests that the format is a known one. It has to come before the
            // switch, whose default hands every format left over to the BGRA reader without a
            // further test.
            const PixelOrder* order = findPixelOrder(image.format);
            if (order == nullptr) return false;
            const std::int64_t stride = bmp::rowSize(info.depth, info.width);
            constexpr int bytes = 3;
            switch (image.format) {
                case PF_GRAY8: return readDirectGray(image, pixels, stride, bytes);
                case PF_RGB24: return readDirectRgb(image, pixels, stride, bytes);
                case PF_BGR24: return readDirectBgr(image, pixels, stride, bytes);
                case PF_RGBA32: return readDirectRgba(image, pixels, stride, bytes);
                default: return readDirectBgra(image, pixels, stride, bytes);
            }
        }
        case 32: {
            // An alpha mask of 0 makes readBitFields fill in opaque alpha; copying the file's
            // zeros instead would make the whole picture transparent.
            const bool opaqueFile = alphaAllZero(pixels, info);
            const auto& c = file.masks.channel;
            return readBitFields(
                image, pixels, info.depth,
                ChannelMasks::of(c[0].mask, c[1].mask, c[2].mask, opaqueFile ? 0 : 0xFF000000));
        }
        case 64: return readDeepColor(image, pixels, alphaAllZero(pixels, info));
        default: return readBitFields(image, pixels, info.depth, file.masks);
    }
}

// The coding decides before the depth does: a file with explicit masks goes straight to
// readBitFields, so its alpha is taken as masked, without the all-zero test that readUncompressed
// makes.
bool decodeAny(koImage& image, const FileDescription& file, const std::uint8_t* data) {
    const koBmpInfo& info = file.info;
    const std::uint8_t* pixels = data + info.pixelDataOffset;
    switch (info.coding) {
        case KO_BMP_CODING_RLE8:
        case KO_BMP_CODING_RLE4: return readRunLength(image, file, pixels);
        case KO_BMP_CODING_RLE24: return readRle24(image, pixels, info.pixelDataLength);
        case KO_BMP_CODING_HUFFMAN_1D:
            return readHuffman1d(image, pixels, info.pixelDataLength, file.palette);
        case KO_BMP_CODING_BIT_FIELDS:
        case KO_BMP_CODING_ALPHA_BIT_FIELDS:
            return readBitFields(image, pixels, info.depth, file.masks);
        default: return readUncompressed(image, file, pixels);
    }
}

}  // namespace

// Headers are checked first, then the host sizes the image, and only then are pixels decoded. A
// file refused for its headers therefore leaves the image untouched, while a decoding failure
// leaves it already resized.
bool readAnyBmp(const std::uint8_t* data, std::int32_t length, koImage* image,
                std::int32_t wantedFormat) noexcept {
    if (data == nullptr || length < 0 || image == nullptr) {
        reportError(koerr::invalidArgument, L"[kobmp]");
        return false;
    }
    FileDescription file;
    // The length is given twice, as the bytes at hand and as the size of the file, so needMore
    // here means headers that run past the file's end.
    switch (describeFile(data, length, length, file)) {
        case Described::ok: break;
        case Described::needMore: reportShortHeaders(length, file.info.headerBytes); return false;
        case Described::refused: return false;
    }
    const koBmpInfo& info = file.info;
    // A palette's fourth bytes are alpha only where they are neither all 0 nor all 255.
    if (info.alpha != KO_BMP_ALPHA_PALETTE) file.palette.makeOpaque();
    const std::int32_t finalFormat = wantedFormat != 0 ? wantedFormat : info.naturalFormat;
    const std::int32_t creationFormat =
        isCodecFormat(finalFormat) ? finalFormat : info.naturalFormat;

    if (!host::sizeImage(image, creationFormat, info.width, info.height)) return false;
    image->xResolution = info.xResolution;
    image->yResolution = info.yResolution;
    if (!hasPixels(*image)) return true;

    // The decoders take rows as bottom-up and put stored row k at row height - 1 - k. A top-down
    // file gets a flipped view instead of decoders of its own: of 3 rows, stored row 0 goes to the
    // view's row 2, which is the image's row 0.
    koImage target = info.rowOrder == KO_BMP_ROWS_TOP_DOWN ? upsideDownView(*image) : *image;
    if (!decodeAny(target, file, data)) {
        if (!isCodecFormat(image->format)) {
            reportError(koerr::invalidArgument, L"[kobmp] (format=%i; supported: %i,%i,%i,%i,%i)",
                        image->format, PF_GRAY8, PF_RGB24, PF_BGR24, PF_RGBA32, PF_BGRA32);
        } else {
            reportError(koerr::noMemory, L"[kobmp] (no memory for the decoder's rows)");
        }
        return false;
    }
    // The image's own format is compared, since the host may have given it one other than
    // creationFormat.
    if (image->format == finalFormat) return true;
    return host::convertImage(image, image, finalFormat, image->width, image->height);
}

}  // namespace kobmp
