// SPDX-License-Identifier: MIT
// Image convert in the two shapes the module sends: a load converts the picture it
// decoded (BGR24 or grey) in place into the wanted host format; a save copies a picture
// in a host format into a temporary image in BGR24 (grey for format 11). Without a host
// format in the request, two of the module's own formats stand in for one.
#include <cstdlib>

#include <kobmp/kobmp.hpp>
#include "fileutil/format_text.h"
#include "host/host_services.h"
#include "hostcheck/check_context.h"
#include "hostcheck/check_groups.h"
#include "hostcheck/guide_sections.h"
#include "hostcheck/image_geometry.h"

namespace hostcheck {
namespace {

constexpr std::int32_t pictureWidth = 4;
constexpr std::int32_t pictureHeight = 3;

struct Rgb {
    std::uint8_t red, green, blue;
};

// Black and white, which any host format keeps, among colours that only the module's
// own formats keep exactly.
constexpr Rgb colors[pictureHeight][pictureWidth] = {
    {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 255, 0}},
    {{0, 0, 255}, {255, 255, 255}, {0, 0, 0}, {128, 128, 128}},
    {{255, 255, 255}, {0, 0, 0}, {255, 255, 255}, {0, 0, 0}},
};
constexpr std::uint8_t grays[pictureHeight][pictureWidth] = {
    {0, 255, 128, 255}, {255, 0, 64, 0}, {255, 255, 0, 192}};

Rgb pictureAt(std::int32_t decoded, int x, int y) {
    if (decoded == PF_GRAY8) return {grays[y][x], grays[y][x], grays[y][x]};
    return colors[y][x];
}

bool blackOrWhite(const Rgb& pixel) {
    return (pixel.red == 0 || pixel.red == 255) && pixel.red == pixel.green &&
           pixel.green == pixel.blue;
}

std::uint8_t* pixelAt(const koImage& image, int x, int y) {
    return image.pixels + static_cast<std::ptrdiff_t>(y) * image.bytesPerLine +
           static_cast<std::ptrdiff_t>(x) * bytesPerPixel(image.format);
}

void storePixel(const koImage& image, int x, int y, const Rgb& pixel) {
    std::uint8_t* p = pixelAt(image, x, y);
    if (image.format == PF_GRAY8) {
        p[0] = pixel.green;
        return;
    }
    const bool redFirst = image.format == PF_RGB24 || image.format == PF_RGBA32;
    p[0] = redFirst ? pixel.red : pixel.blue;
    p[1] = pixel.green;
    p[2] = redFirst ? pixel.blue : pixel.red;
    if (bytesPerPixel(image.format) == 4) p[3] = 255;
}

Rgb loadPixel(const koImage& image, int x, int y) {
    const std::uint8_t* p = pixelAt(image, x, y);
    switch (image.format) {
        case PF_GRAY8: return {p[0], p[0], p[0]};
        case PF_RGB24:
        case PF_RGBA32: return {p[0], p[1], p[2]};
        default: return {p[2], p[1], p[0]};
    }
}

// The picture in `image`, or where it first differs. Through a host format only black
// and white can be asked for, within a little.
std::string pictureFault(const koImage& image, std::int32_t decoded, bool exact) {
    for (int y = 0; y < pictureHeight; ++y) {
        for (int x = 0; x < pictureWidth; ++x) {
            const Rgb want = pictureAt(decoded, x, y);
            if (!exact && !blackOrWhite(want)) continue;
            const Rgb got = loadPixel(image, x, y);
            const int tolerance = exact ? 0 : 16;
            if (std::abs(got.red - want.red) > tolerance ||
                std::abs(got.green - want.green) > tolerance ||
                std::abs(got.blue - want.blue) > tolerance) {
                return fileutil::formatText(
                    "pixel (%d, %d) is red %d, green %d, blue %d, not %d, %d, %d", x, y, got.red,
                    got.green, got.blue, want.red, want.green, want.blue);
            }
        }
    }
    return "";
}

struct Shape {
    std::int32_t decoded;  // what a load decodes into
    std::int32_t target;   // the host format, or its stand-in
    bool standIn;
};

// The save's temporary image: the picture back in BGR24 (grey from format 11).
void checkSaveShape(Context& context, koImage& source, const Shape& shape) {
    koImage* temporary = nullptr;
    if (!kobmp::host::createImage(&temporary) || temporary == nullptr) return;
    const std::int32_t back = shape.target == PF_HOST_GRAY ? PF_GRAY8 : PF_BGR24;
    const std::string asked = fileutil::formatText(
        "a %d x %d picture of %s converted into a created image in %s", pictureWidth, pictureHeight,
        formatName(shape.target).c_str(), formatName(back).c_str());
    if (!kobmp::host::convertImage(temporary, &source, back, pictureWidth, pictureHeight)) {
        context.refusedGoodRequest(service::imageConvert, asked);
    } else {
        std::string fault = geometryFault(*temporary, back, pictureWidth, pictureHeight);
        if (fault.empty()) fault = pictureFault(*temporary, shape.decoded, shape.standIn);
        context.report.check(fault.empty(), section::imageConvert, asked + ": " + fault);
        context.report.check(source.format == shape.target && source.width == pictureWidth &&
                                 source.height == pictureHeight,
                             section::imageConvert,
                             asked + ": the source changed: it came back as " +
                                 formatName(source.format) + ", " +
                                 fileutil::formatText("%d x %d", source.width, source.height));
    }
    kobmp::host::releaseImage(temporary);
}

// False when the host converts nothing for the checker to look at.
bool checkShape(Context& context, koImage& image, const Shape& shape) {
    if (!kobmp::host::sizeImage(&image, shape.decoded, pictureWidth, pictureHeight) ||
        !geometryFault(image, shape.decoded, pictureWidth, pictureHeight).empty()) {
        return false;  // the size checks have told why
    }
    for (int y = 0; y < pictureHeight; ++y) {
        for (int x = 0; x < pictureWidth; ++x) {
            storePixel(image, x, y, pictureAt(shape.decoded, x, y));
        }
    }
    const std::string asked = fileutil::formatText(
        "a %d x %d picture of %s converted in place into %s%s", pictureWidth, pictureHeight,
        formatName(shape.decoded).c_str(), formatName(shape.target).c_str(),
        shape.standIn ? " (standing in for a host format)" : "");
    if (!kobmp::host::convertImage(&image, &image, shape.target, pictureWidth, pictureHeight)) {
        if (!shape.standIn || !context.errors.available()) {
            context.refusedGoodRequest(service::imageConvert, asked);
        } else if (!context.unservedIfUnknown(service::imageConvert)) {
            context.report.notChecked(
                "image convert: " + asked +
                " was refused, and the request names no host format to try instead; name one "
                "in koHostCheckRequest.hostFormat");
        }
        return false;
    }
    std::string fault = geometryFault(image, shape.target, pictureWidth, pictureHeight);
    if (fault.empty() && shape.standIn) fault = pictureFault(image, shape.decoded, true);
    if (context.report.check(fault.empty(), section::imageConvert, asked + ": " + fault)) {
        checkSaveShape(context, image, shape);
    }
    return true;
}

}  // namespace

void checkConversions(Context& context) {
    const std::int32_t hostFormat = context.request.hostFormat;
    const Shape shapes[] = {
        {PF_BGR24, hostFormat != 0 ? hostFormat : PF_RGB24, hostFormat == 0},
        {PF_GRAY8, hostFormat != 0 ? hostFormat : PF_BGR24, hostFormat == 0},
    };
    koImage* created = nullptr;
    if (context.serves(service::imageCreate) && !kobmp::host::createImage(&created)) {
        created = nullptr;
    }
    koImage* image = created != nullptr ? created : context.request.image;
    if (image == nullptr) {
        context.report.notChecked(
            "image convert: the host creates no images and the request names none");
        return;
    }
    for (const Shape& shape : shapes) {
        if (!checkShape(context, *image, shape)) break;
    }
    if (created != nullptr) kobmp::host::releaseImage(created);
}

}  // namespace hostcheck
