// SPDX-License-Identifier: MIT
#include "tools/kohost/conversion/picture_image.h"

#include <cstring>

#include "tools/kohost/session/image_rows.h"

namespace kohost {
namespace {

// Copies rows out of an image whose pixels hold `channels` bytes, swapping the first
// and third byte when the image stores blue first.
void copyOut(const koImage& image, int channels, bool blueFirst, Picture* picture) {
    picture->width = image.width;
    picture->height = image.height;
    picture->channels = channels;
    // Rows of a Picture follow each other without padding, so each is copied by its pixel bytes
    // alone: 5 RGB pixels take 15 bytes.
    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * channels;
    picture->pixels.resize(rowBytes * static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* from = imageRow(image, y);
        std::uint8_t* to = picture->pixels.data() + rowBytes * static_cast<std::size_t>(y);
        std::memcpy(to, from, rowBytes);
        if (blueFirst) {
            // Only bytes 0 and 2 of a pixel change places, so alpha stays fourth. This needs at
            // least three channels; with one, x + 2 would run past the row.
            for (std::size_t x = 0; x < rowBytes; x += channels) std::swap(to[x], to[x + 2]);
        }
    }
    picture->xPelsPerMeter = image.xResolution;
    picture->yPelsPerMeter = image.yResolution;
}

}  // namespace

// The five byte formats are copied directly. Another format is first converted by the host into a
// temporary image, and the function then calls itself on that.
bool pictureFromImage(const Session& session, koImage* image, Picture* picture,
                      std::string* error) {
    if (!hasPixels(*image)) {
        *error = "the picture is empty (" + std::to_string(image->width) + " x " +
                 std::to_string(image->height) + ")";
        return false;
    }
    switch (image->format) {
        case PF_GRAY8: copyOut(*image, 1, false, picture); return true;
        case PF_RGB24: copyOut(*image, 3, false, picture); return true;
        case PF_BGR24: copyOut(*image, 3, true, picture); return true;
        case PF_RGBA32: copyOut(*image, 4, false, picture); return true;
        case PF_BGRA32: copyOut(*image, 4, true, picture); return true;
        default: break;
    }
    ScopedImage converted;
    // Both targets are among the formats copied directly above, so the nested call needs no second
    // conversion. 16-bit grey stays a single channel; the rest become RGB.
    const std::int32_t target = image->format == refhost::PF_GRAY16 ? PF_GRAY8 : PF_RGB24;
    if (!session.host().convertImage(converted.get(), image, target)) {
        *error = "the host cannot convert the picture: " + session.failure();
        return false;
    }
    if (!pictureFromImage(session, converted.get(), picture, error)) return false;
    // The resolution is taken from the source image again, so it does not depend on what the
    // conversion put into `converted`.
    picture->xPelsPerMeter = image->xResolution;
    picture->yPelsPerMeter = image->yResolution;
    return true;
}

void dropAlpha(Picture* picture) {
    // Four channels with `cmyk` set are inks, and the fourth is no alpha to drop.
    if (picture->channels != 4 || picture->cmyk) return;
    std::vector<std::uint8_t>& pixels = picture->pixels;
    std::size_t to = 0;
    for (std::size_t from = 0; from < pixels.size(); from += 4, to += 3) {
        // Packed in place from the front: pixel 1 moves from bytes 4-6 to 3-5. The ranges overlap,
        // which memcpy does not allow.
        std::memmove(&pixels[to], &pixels[from], 3);
    }
    pixels.resize(to);
    pixels.shrink_to_fit();
    picture->channels = 3;
}

namespace {

std::int32_t formatOf(const Picture& picture) {
    // Any count but 1 and 3 is taken as RGBA, and `cmyk` is not looked at.
    return picture.channels == 1 ? PF_GRAY8 : picture.channels == 3 ? PF_RGB24 : PF_RGBA32;
}

}  // namespace

koImage imageView(Picture& picture) {
    koImage image{};
    image.pixels = picture.pixels.data();
    // Within the 2 GiB a host image holds (picture::dimensionsAllowed).
    image.bufferSize = static_cast<std::int32_t>(picture.pixels.size());
    image.format = formatOf(picture);
    image.width = picture.width;
    image.height = picture.height;
    // The stride is that of packed rows, not rounded up to a multiple of four: 5 RGB pixels give
    // 15.
    image.bytesPerLine = picture.width * picture.channels;
    image.xResolution = picture.xPelsPerMeter;
    image.yResolution = picture.yPelsPerMeter;
    return image;
}

}  // namespace kohost
