// SPDX-License-Identifier: MIT
// Image create, size and release: the sizes a load asks for, from an image without
// pixels to pictures that no buffer can hold (a run-length file of a few bytes may
// claim one), on the request's image and on images the host creates.
#include <limits>

#include <kobmp/kobmp.hpp>
#include "fileutil/format_text.h"
#include "host/host_call.h"
#include "host/host_services.h"
#include "hostcheck/check_context.h"
#include "hostcheck/check_groups.h"
#include "hostcheck/guide_sections.h"
#include "hostcheck/image_geometry.h"

namespace hostcheck {
namespace {

constexpr std::int32_t int32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t metreResolution = 2835;  // 72 pixels per inch, as files carry it

struct SizeCase {
    std::int32_t format;
    std::int32_t width;
    std::int32_t height;
};

// In the order a host meets them: one image sized again and again, ending small.
constexpr SizeCase goodSizes[] = {
    {PF_BGR24, 3, 2},  {PF_GRAY8, 5, 3},    {PF_RGB24, 1, 1},    {PF_RGBA32, 7, 5},
    {PF_BGRA32, 2, 9}, {PF_BGR24, 1000, 1}, {PF_GRAY8, 1, 1000}, {PF_BGRA32, 513, 3},
    {PF_BGR24, 0, 0},  {PF_GRAY8, 0, 4},    {PF_BGRA32, 4, 0},   {PF_BGR24, 3, 2},
};

// Rows or buffers beyond what bufferSize, an int32, can describe.
constexpr SizeCase impossibleSizes[] = {
    {PF_BGRA32, int32Max, int32Max},
    {PF_GRAY8, 65536, 65536},
    {PF_BGR24, int32Max, 2},
};

std::string sizeWords(const SizeCase& size) {
    return fileutil::formatText("%d x %d pixels of %s", size.width, size.height,
                                formatName(size.format).c_str());
}

// Sizes the image as a load does and checks its fields; false when it is not usable.
bool sizeAndCheck(Context& context, koImage* image, const SizeCase& size, const char* whose) {
    const std::string asked =
        fileutil::formatText("%s sized to %s", whose, sizeWords(size).c_str());
    if (!kobmp::host::sizeImage(image, size.format, size.width, size.height)) {
        context.refusedGoodRequest(service::imageSize, asked);
        return false;
    }
    const std::string fault = geometryFault(*image, size.format, size.width, size.height);
    if (!context.report.check(fault.empty(), section::imageSize, asked + ": " + fault))
        return false;
    image->xResolution = metreResolution;
    image->yResolution = metreResolution;
    return context.report.check(fillsWhole(*image, 0xA5), section::imageSize,
                                asked + ": its bufferSize bytes did not keep what was written");
}

void checkImpossibleSizes(Context& context, koImage* image, const char* whose) {
    for (const SizeCase& size : impossibleSizes) {
        const int mark = context.mark();
        plantError(mark);
        const std::string asked =
            fileutil::formatText("%s sized to %s", whose, sizeWords(size).c_str());
        if (kobmp::host::sizeImage(image, size.format, size.width, size.height)) {
            const std::string fault = geometryFault(*image, size.format, size.width, size.height);
            context.report.deviation(
                section::imageSize,
                asked + " was answered non-zero" + (fault.empty() ? "" : " (" + fault + ")") +
                    ": a host refuses a size it will not allocate; a run-length file of a few "
                    "bytes can claim such a picture");
            continue;
        }
        if (!context.errorsVisible()) continue;
        context.report.check(!isPlanted(context.errors.read(), mark), section::imageSize,
                             asked +
                                 " was refused without an error of its own: the failed load "
                                 "then leaves its caller an older error");
    }
}

// Creates an image as a save does for its temporary one; null when the host will not.
koImage* createImage(Context& context) {
    koImage* image = nullptr;
    if (!kobmp::host::createImage(&image)) {
        context.refusedGoodRequest(service::imageCreate, "creating an image");
        return nullptr;
    }
    context.report.check(image != nullptr, section::imageCreate,
                         "an image create was answered non-zero with no image in the record");
    return image;
}

void releaseImage(Context& context, koImage* image) {
    // The result is not the module's to judge, unless it says the host lacks the service.
    if (kobmp::callHost(koImageService, kofn::imageRelease, image) == 0) {
        context.unservedIfUnknown(service::imageRelease);
    }
}

// Two images the host created: filling one must leave the other as it was.
void checkSeparatePixels(Context& context, koImage* first, koImage* second) {
    const SizeCase small{PF_BGR24, 3, 2};
    const SizeCase larger{PF_BGR24, 1000, 1};
    if (!sizeAndCheck(context, first, small, "a created image") ||
        !sizeAndCheck(context, second, small, "a second created image") ||
        !fillsWhole(*first, 0x11) || !fillsWhole(*second, 0x22)) {
        return;
    }
    bool separate = stillFilled(*first, 0x11);
    if (separate && sizeAndCheck(context, second, larger, "the second created image")) {
        separate = stillFilled(*first, 0x11);
    }
    context.report.check(separate, section::imageSize,
                         "two images share pixel memory: writing one changed the other");
}

}  // namespace

void checkImages(Context& context) {
    HeldCheck held(context, Held::images);
    koImage* created = createImage(context);
    koImage* image = context.request.image != nullptr ? context.request.image : created;
    const char* whose = context.request.image != nullptr ? "the request's image" : "an image";
    if (image == nullptr) {
        context.report.notChecked(
            "image size: the host creates no images (0x11040007) and the request names none; "
            "hand one over in koHostCheckRequest.image");
        return;
    }
    // The first faulty answer is told; the same fault would show in the sizes after it.
    bool usable = true;
    for (const SizeCase& size : goodSizes) {
        usable = sizeAndCheck(context, image, size, whose);
        if (!usable) break;
    }
    context.imagesSound = usable;
    if (usable) {
        checkImpossibleSizes(context, image, whose);
        // After its refusals the image sizes as before.
        sizeAndCheck(context, image, goodSizes[0], whose);
    }
    if (created == nullptr) {
        context.report.notChecked("image release: the host made no image to release");
        return;
    }
    koImage* second = createImage(context);
    if (second != nullptr && usable) checkSeparatePixels(context, created, second);
    if (second != nullptr) releaseImage(context, second);
    releaseImage(context, created);
    if (second != nullptr && context.serves(service::imageRelease)) {
        held.finish(section::imageRelease, "creating 2 images, sizing them and releasing them");
    }
}

}  // namespace hostcheck
