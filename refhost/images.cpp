// SPDX-License-Identifier: MIT
#include "refhost/images.h"

#include <limits>
#include <new>

#include <kobmp/kobmp.hpp>
#include "fileutil/format_text.h"
#include "refhost/buffers.h"
#include "refhost/errors.h"

namespace refhost::detail {
namespace {

// Creates, sizes and releases the host's images, and supplies the steps that other services use to
// replace a picture. An image is known by its address in the state's set, and a caller's pointer
// is used as a host record only once it is found there. Sizing computes the geometry under the
// limits, then allocates, then swaps the buffer in, so a failure leaves the old picture in place.
// The mutex covers the set and the settings but not an image's fields, so calls that change one
// image must not overlap.
constexpr std::int64_t int32Max = std::numeric_limits<std::int32_t>::max();

struct Padding {
    int alignment;
    int extraBytes;
    std::int64_t byteLimit;
    std::uint64_t pixelLimit;
};

// Copies the four settings under one lock, so that a sizing works with one consistent set even if
// they change meanwhile.
Padding currentPadding(HostState& state) {
    const std::lock_guard lock(state.mutex);
    return {state.rowAlignment, state.rowExtraBytes, state.imageByteLimit, state.imagePixelLimit};
}

// Sizing a picture to the format, size and rows it has keeps its buffer (the image
// service promises a buffer, not its contents), so that a host loading picture after
// picture of one size into one image pays for its pages once.
bool keepsGeometry(const HostImage& image, std::int32_t format, std::int32_t width,
                   std::int32_t height, const ImageGeometry& geometry) {
    // Compares the host's own capacity, not the bufferSize that a module can change. Null pixels
    // never match, so an empty picture takes the way through installPixels.
    return image.pixels != nullptr && image.capacity == geometry.bufferSize &&
           image.format == format && image.width == width && image.height == height &&
           image.bytesPerLine == geometry.bytesPerLine;
}

}  // namespace

koImage* createImage(HostState& state, bool withoutPixels) {
    auto* image = new (std::nothrow) HostImage{};
    if (image == nullptr) {
        raiseError(koerr::noMemory, "refhost: image create: out of memory");
        return nullptr;
    }
    image->withoutPixels = withoutPixels;
    const std::lock_guard lock(state.mutex);
    state.images.insert(image);
    return image;
}

// Looks the address up without reading through it, so null or an unknown address simply gives
// null. The lock ends on return, so the caller must see to it that the image is not released while
// the result is in use.
HostImage* liveImage(HostState& state, const koImage* image) {
    const std::lock_guard lock(state.mutex);
    if (state.images.count(image) == 0) return nullptr;
    // The host made the record, so it may change it.
    return static_cast<HostImage*>(const_cast<koImage*>(image));
}

bool imageGeometry(HostState& state, const PixelFormat& format, std::int32_t width,
                   std::int32_t height, ImageGeometry& geometry, const char* operation) {
    // Must come before the casts to unsigned below, where a negative size would turn into a huge
    // one.
    if (width < 0 || height < 0) {
        raiseError(
            koerr::invalidArgument,
            fileutil::formatText("refhost: %s: negative size %d x %d", operation, width, height));
        return false;
    }
    const Padding padding = currentPadding(state);
    // Both sizes are at most 2^31 - 1, so their product fits in 64 bits.
    const std::uint64_t pixelCount =
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (padding.pixelLimit != 0 && pixelCount > padding.pixelLimit) {
        raiseError(koerr::noMemory,
                   fileutil::formatText(
                       "refhost: %s: %d x %d is %llu pixels, more than the image limit "
                       "of %llu",
                       operation, width, height, static_cast<unsigned long long>(pixelCount),
                       static_cast<unsigned long long>(padding.pixelLimit)));
        return false;
    }
    const std::int64_t rowBytes = std::int64_t{width} * format.bytes;
    // Rounds up to a multiple of the alignment, which must not be 0: 5 pixels of 3 bytes are 15,
    // and (15 + 3) / 4 * 4 = 16. Extra bytes come on top, so 2 of them make a row of 18.
    const std::int64_t aligned =
        (rowBytes + padding.alignment - 1) / padding.alignment * padding.alignment;
    const std::int64_t bytesPerLine = aligned + padding.extraBytes;
    if (bytesPerLine > int32Max) {
        raiseError(koerr::noMemory,
                   fileutil::formatText(
                       "refhost: %s: rows of %lld bytes for %d pixels of format %d are too long",
                       operation, static_cast<long long>(bytesPerLine), width, format.code));
        return false;
    }
    // With rows checked first, the product stays far inside 64 bits.
    const std::int64_t bufferSize = width == 0 || height == 0 ? 0 : bytesPerLine * height;
    // The record holds sizes in 32 bits, so a higher byte limit is cut to 2^31 - 1.
    const std::int64_t limit = padding.byteLimit < int32Max ? padding.byteLimit : int32Max;
    if (bufferSize > limit) {
        raiseError(koerr::noMemory,
                   fileutil::formatText(
                       "refhost: %s: %d x %d pixels of format %d need %lld bytes, more than "
                       "the %lld an image may have",
                       operation, width, height, format.code, static_cast<long long>(bufferSize),
                       static_cast<long long>(limit)));
        return false;
    }
    // Written only after every check, so a failed call leaves geometry untouched and neither cast
    // loses bits.
    geometry.bytesPerLine = static_cast<std::int32_t>(bytesPerLine);
    geometry.bufferSize = static_cast<std::int32_t>(bufferSize);
    return true;
}

bool allocatePixels(HostState& state, std::int32_t bytes, std::uint8_t*& pixels,
                    const char* operation) {
    pixels = nullptr;
    if (bytes == 0) return true;
    pixels = static_cast<std::uint8_t*>(
        allocateBuffer(static_cast<std::size_t>(bytes), state.hugePages));
    if (pixels == nullptr) {
        raiseError(koerr::noMemory, fileutil::formatText("refhost: %s: no pixel buffer of %d bytes",
                                                         operation, bytes));
        return false;
    }
    poisonFresh(state, pixels, static_cast<std::size_t>(bytes));
    return true;
}

void installPixels(HostImage& image, std::int32_t format, std::int32_t width, std::int32_t height,
                   const ImageGeometry& geometry, std::uint8_t* pixels) {
    // Frees by capacity, the size the buffer was allocated with, and so must run before capacity
    // is overwritten.
    freeBuffer(image.pixels, static_cast<std::size_t>(image.capacity));
    image.pixels = pixels;
    image.capacity = geometry.bufferSize;
    image.bufferSize = geometry.bufferSize;
    image.format = format;
    image.width = width;
    image.height = height;
    image.bytesPerLine = geometry.bytesPerLine;
}

bool sizeImage(HostState& state, koImage* image, std::int32_t format, std::int32_t width,
               std::int32_t height) {
    constexpr const char* operation = "image size";
    HostImage* target = liveImage(state, image);
    if (target == nullptr) {
        raiseError(koerr::invalidArgument, "refhost: image size: unknown image");
        return false;
    }
    const PixelFormat* layout = findPixelFormat(format);
    if (layout == nullptr) {
        raiseError(koerr::invalidArgument,
                   fileutil::formatText("refhost: image size: unknown pixel format %d", format));
        return false;
    }
    ImageGeometry geometry;
    std::uint8_t* pixels = nullptr;
    if (!imageGeometry(state, *layout, width, height, geometry, operation)) return false;
    // The limits hold all the same, so that the shape says whether the picture would fit.
    if (target->withoutPixels) geometry.bufferSize = 0;
    if (keepsGeometry(*target, format, width, height, geometry)) {
        // A module may have changed the record's bufferSize, so it is set again although the
        // buffer stays.
        target->bufferSize = geometry.bufferSize;
        poisonFresh(state, target->pixels, static_cast<std::size_t>(geometry.bufferSize));
        return true;
    }
    // The old buffer is still held here, so for a moment both exist. An image without pixels asks
    // for 0 bytes and gets null with no error.
    if (!allocatePixels(state, geometry.bufferSize, pixels, operation)) return false;
    installPixels(*target, format, width, height, geometry, pixels);
    return true;
}

bool releaseImage(HostState& state, koImage* image) {
    bool known;
    {
        const std::lock_guard lock(state.mutex);
        // Erasing under the lock decides the winner: if two threads release one image, one gets 1
        // and goes on to free it, the other gets the error.
        known = state.images.erase(image) == 1;
    }
    if (!known) {
        raiseError(koerr::invalidArgument, "refhost: image release: unknown image");
        return false;
    }
    auto* going = static_cast<HostImage*>(image);
    freeBuffer(going->pixels, static_cast<std::size_t>(going->capacity));
    delete going;
    return true;
}

std::int32_t serveImageCreate(HostState& state, void* parameter, std::string&) {
    auto* record = static_cast<koImageCreate*>(parameter);
    if (record == nullptr) {
        return failWith(koerr::invalidArgument, "refhost: image create: null record");
    }
    record->image = createImage(state);
    return record->image != nullptr ? 1 : 0;
}

std::int32_t serveImageSize(HostState& state, void* parameter, std::string&) {
    auto* record = static_cast<koImageSize*>(parameter);
    if (record == nullptr) {
        return failWith(koerr::invalidArgument, "refhost: image size: null record");
    }
    return sizeImage(state, record->image, record->format, record->width, record->height) ? 1 : 0;
}

std::int32_t serveImageRelease(HostState& state, void* parameter, std::string&) {
    // The parameter is the image itself, not a record that points to it, and null ends as an
    // unknown image.
    return releaseImage(state, static_cast<koImage*>(parameter)) ? 1 : 0;
}

}  // namespace refhost::detail
