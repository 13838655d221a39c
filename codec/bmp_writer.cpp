// SPDX-License-Identifier: MIT
#include "codec/bmp_writer.h"

#include <kobmp/kobmp.hpp>
#include "codec/bmp_layout.h"
#include "codec/checked_math.h"
#include "codec/color_table.h"
#include "codec/output_slot.h"
#include "codec/pixel_layout.h"
#include "codec/rle_encoder.h"
#include "codec/uncompressed_writer.h"
#include "host/error_report.h"
#include "host/host_services.h"
#include "platform/heap.h"

namespace kobmp {
namespace {

struct SaveSettings {
    bool force24bpp = false;
    bool enableRle = false;
    bool alphaV5 = false;  // alpha in a file that other readers read it from
};

// The image must describe its pixels: positive sizes with a null buffer would be read.
bool argumentsAcceptable(void** output, std::int32_t* length, const koImage* image,
                         std::int32_t fileFormat) {
    return output != nullptr && length != nullptr && image != nullptr &&
           fileFormat == bmp::fileFormatNumber && image->width >= 0 && image->height >= 0 &&
           (image->pixels != nullptr || image->width == 0 || image->height == 0);
}

// A setting that is missing or cannot be read is off; it never ends the save.
bool readSetting(koVariant* options, std::uint32_t id) {
    koVariant* child = nullptr;
    if (!host::findChild(options, id, &child)) return false;
    std::int32_t value = 0;
    if (!host::readInteger(child, &value)) {
        ErrorBracket bracket;
        host::releaseValue(child);
        return false;
    }
    host::releaseValue(child);
    return value != 0;
}

// The option of our own is looked for only when the picture has alpha, after the
// classic two: saves of other pictures make the same host calls as ever.
SaveSettings readSettings(koVariant* options, const koImage& image) {
    SaveSettings settings;
    if (options != nullptr) {
        settings.force24bpp = readSetting(options, koOptionForce24bpp);
        settings.enableRle = readSetting(options, koOptionEnableRle);
        if (imageHasAlpha(image)) settings.alphaV5 = readSetting(options, koOptionAlphaV5);
    }
    return settings;
}

// The writers of one palette depth, uncompressed and run-length coded.
using PaletteWriter = bool (*)(const OutputSlot&, const koImage&, const Palette&,
                               const IndexSource&) noexcept;

struct PaletteChoice {
    int depth;
    PaletteWriter uncompressed;
    PaletteWriter runLength;
};

PaletteChoice choosePalette(std::int32_t count) {
    if (count <= 2) return {1, writeIndexed1, writeRle4};
    if (count <= 16) return {4, writeIndexed4, writeRle4};
    return {8, writeIndexed8, writeRle8};
}

// A run-length file is kept when it is not longer than the uncompressed one. A longer
// one is overwritten in place: the fallback takes its block as a caller buffer of its
// length, which always holds the shorter file.
bool writePalettised(const OutputSlot& slot, const koImage& image, const Palette& palette,
                     bool enableRle, const IndexSource& source) {
    const PaletteChoice choice = choosePalette(palette.length);
    if (enableRle && choice.runLength(slot, image, palette, source) &&
        *slot.length <=
            uncompressedFileSize(choice.depth, image.width, image.height, palette.length)) {
        return true;
    }
    return choice.uncompressed(slot, image, palette, source);
}

// Colours are counted and every pixel's colour number kept in one pass, when there is
// memory for the numbers; without it each writer looks the indices up again. The
// numbers take scratch memory, which the next save finds without new pages.
std::uint8_t* allocateNumbers(const koImage& image) {
    const std::int64_t size = wide(image.width) * image.height;
    if (image.format == PF_GRAY8 || size <= 0 || !fitsSize32(size)) return nullptr;
    return static_cast<std::uint8_t*>(platform::heapTakeScratch(static_cast<std::size_t>(size)));
}

bool encode(const OutputSlot& slot, const koImage& image, const SaveSettings& settings) {
    // With the option, alpha is never left to a palette's reserved bytes.
    if (settings.alphaV5 && imageHasAlpha(image)) return writeDirectWithAlpha(slot, image);
    if (settings.force24bpp) return writeDirect(slot, image);
    ColorTable table;
    ColorPositions position;
    std::uint8_t* numbers = allocateNumbers(image);
    IndexSource source;
    std::int32_t count = 0;
    if (numbers != nullptr) {
        count = collectColorsAndNumbers(image, table, numbers, position);
        source = {numbers, &position};
    } else {
        count = image.format == PF_GRAY8 ? collectGrayLevels(image, table)
                                         : collectColors(image, table);
    }
    const bool written = count <= 0 ? writeDirect(slot, image)
                                    : writePalettised(slot, image, Palette(table, count),
                                                      settings.enableRle, source);
    platform::heapGiveBackScratch(numbers);
    return written;
}

// The writers handle the codec formats alone; the host converts the others.
std::int32_t conversionFormat(std::int32_t format) {
    return format == PF_HOST_GRAY ? PF_GRAY8 : PF_BGR24;
}

}  // namespace

bool writeBmp(void** output, std::int32_t* length, koImage* image, std::int32_t fileFormat,
              koVariant* options) noexcept {
    if (!argumentsAcceptable(output, length, image, fileFormat)) {
        reportError(koerr::invalidArgument, L"[kobmp]");
        return false;
    }
    koImage* temporary = nullptr;
    if (!isCodecFormat(image->format)) {
        if (!host::createImage(&temporary)) return false;
        if (!host::convertImage(temporary, image, conversionFormat(image->format), image->width,
                                image->height)) {
            host::releaseImage(temporary);
            return false;
        }
    }
    const koImage& source = temporary != nullptr ? *temporary : *image;
    const bool written = encode({output, length}, source, readSettings(options, source));
    if (temporary != nullptr) host::releaseImage(temporary);
    return written;
}

}  // namespace kobmp
