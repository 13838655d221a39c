/*
 * Converts between PNG bytes and Picture through libpng's simplified interface, or, in a build
 * without libpng, offers the same functions as stubs that set an error. Both directions share
 * formatFor, so the channel count alone fixes the pixel layout. Recognising a PNG by its signature
 * needs no library and works in either build.
 */
#include "tools/kohost/png_file.h"

#include <cstring>

#include "tools/kohost/image_limit.h"

#ifdef KOHOST_HAVE_PNG
#include <png.h>
#endif

namespace kohost {

bool isPng(const std::vector<std::uint8_t>& bytes) {
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The size test must come first, as memcmp would otherwise read past the end of a shorter
    // file.
    return bytes.size() >= 8 && std::memcmp(bytes.data(), signature, 8) == 0;
}

#ifdef KOHOST_HAVE_PNG

bool pngSupported() { return true; }

namespace {
png_uint_32 formatFor(int channels) {
    switch (channels) {
        case 1: return PNG_FORMAT_GRAY;
        case 3: return PNG_FORMAT_RGB;
        // Anything but 1 or 3 is treated as four bytes per pixel, so a Picture to be encoded must
        // really hold that many.
        default: return PNG_FORMAT_RGBA;
    }
}
}  // namespace

bool decodePng(const std::vector<std::uint8_t>& bytes, Picture* picture, std::string* error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        *error = std::string("not a readable PNG: ") + image.message;
        return false;
    }
    // Checked before the rows are allocated: a few bytes may claim a huge picture.
    if (!pictureWithinLimit(image.width, image.height, error)) {
        // Leaving between begin and finish would leak libpng's read state, so it is freed by hand.
        png_image_free(&image);
        return false;
    }
    const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    const bool colour = (image.format & PNG_FORMAT_FLAG_COLOR) != 0;
    // Alpha decides first: grey with alpha becomes 4 channels, since Picture has no two-channel
    // form. Opaque colour, palette images included, gives 3, and opaque grey gives 1.
    picture->channels = alpha ? 4 : colour ? 3 : 1;
    // The format has to be set before PNG_IMAGE_SIZE, which computes from it: 10 x 5 pixels as RGB
    // take 10 * 3 * 5 = 150 bytes.
    image.format = formatFor(picture->channels);
    picture->width = static_cast<int>(image.width);
    picture->height = static_cast<int>(image.height);
    picture->pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture->pixels.data(), 0, nullptr)) {
        *error = std::string("cannot decode the PNG: ") + image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

bool encodePng(const Picture& picture, std::vector<std::uint8_t>* bytes, std::string* error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = formatFor(picture.channels);
    png_alloc_size_t size = 0;
    // This runs the encoder without a destination to learn the size. The picture is compressed
    // twice, in return for a buffer that fits.
    if (!png_image_write_get_memory_size(image, size, 0, picture.pixels.data(), 0, nullptr)) {
        *error = std::string("cannot encode the PNG: ") + image.message;
        return false;
    }
    bytes->resize(size);
    if (!png_image_write_to_memory(&image, bytes->data(), &size, 0, picture.pixels.data(), 0,
                                   nullptr)) {
        *error = std::string("cannot encode the PNG: ") + image.message;
        return false;
    }
    // The write stores the number of bytes it produced in size, so the buffer is cut to exactly
    // the PNG.
    bytes->resize(size);
    return true;
}

#else

bool pngSupported() { return false; }

bool decodePng(const std::vector<std::uint8_t>&, Picture*, std::string* error) {
    *error = "this kohost was built without libpng, so it reads BMP files only";
    return false;
}

bool encodePng(const Picture&, std::vector<std::uint8_t>*, std::string* error) {
    *error = "this kohost was built without libpng, so it cannot write PNG files";
    return false;
}

#endif

}  // namespace kohost
