// SPDX-License-Identifier: MIT
// PNG through libpng's full interface, which leaves the stored sample values alone:
// gAMA, sRGB, cHRM and iCCP are never applied here. The iCCP profile and the eXIf
// orientation come with the picture, for the converter to apply or carry.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <png.h>

#include "tools/kohost/formats/exif.h"
#include "tools/kohost/formats/picture_file.h"

namespace kohost {
namespace {

// Deflate yields at most 1032 bytes for each byte of its stream (a run of 258 bytes
// in two bits).
constexpr std::uint64_t deflateMostPerByte = 1032;

// libpng hands this to pngReadBytes as its io pointer. `at` is the offset of the next unread byte
// and never passes the size of `bytes`, because the length is checked before it advances. The
// vector is borrowed and must outlive the read.
struct Reader {
    const std::vector<std::uint8_t>* bytes;
    std::size_t at;
};

// A fixed array, so storing a message allocates nothing and the jump skips no destructor. A longer
// message is cut to 199 characters and its ending zero.
struct ErrorText {
    char text[200];
};

// libpng requires that an error function never return. The jump lands in the setjmp of decode,
// describeInfo or encode, whichever is running, and that function then returns false.
extern "C" void pngError(png_structp png, png_const_charp message) {
    auto* error = static_cast<ErrorText*>(png_get_error_ptr(png));
    std::snprintf(error->text, sizeof error->text, "%s", message);
    png_longjmp(png, 1);
}

// An empty function rather than a null pointer, for which libpng would print its warnings to
// stderr.
extern "C" void pngWarning(png_structp, png_const_charp) {}

extern "C" void pngReadBytes(png_structp png, png_bytep to, png_size_t length) {
    auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
    // Compares with what is left instead of adding to `at`, so a huge length cannot wrap round:
    // with 100 bytes and `at` 90, a request for 20 exceeds the 10 left. png_error does not return,
    // so the copy below is not reached.
    if (length > reader->bytes->size() - reader->at) png_error(png, "the file ends early");
    std::memcpy(to, reader->bytes->data() + reader->at, length);
    reader->at += length;
}

// libpng writes a file strictly forward, so appending is enough and no position is kept.
extern "C" void pngWriteBytes(png_structp png, png_bytep from, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), from, from + length);
}

// Nothing is buffered here, but libpng needs a function: given null, it would flush the io pointer
// as if it were a FILE.
extern "C" void pngFlush(png_structp) {}

// The profile and the orientation, from chunks before or after the image data.
void carriedChunks(png_structp png, png_infop info, std::vector<std::uint8_t>* profile,
                   int* orientation) {
    png_charp name = nullptr;
    int compression = 0;
    png_bytep data = nullptr;
    png_uint_32 length = 0;
    if (png_get_iCCP(png, info, &name, &compression, &data, &length) && data != nullptr) {
        profile->assign(data, data + length);
    }
    png_bytep exif = nullptr;
    png_uint_32 exifLength = 0;
    if (png_get_eXIf_1(png, info, &exifLength, &exif) && exif != nullptr) {
        *orientation = exifOrientation(exif, exifLength);
    }
    // Without an eXIf chunk, EXIF data as other tools write it: hex in a text chunk.
    png_textp texts = nullptr;
    const int count = *orientation == 0 ? png_get_text(png, info, &texts, nullptr) : 0;
    for (int i = 0; i < count && *orientation == 0; ++i) {
        if (std::strcmp(texts[i].key, "Raw profile type exif") != 0) continue;
        const std::vector<std::uint8_t> raw = exifFromRawProfile(
            texts[i].text, texts[i].itxt_length > 0 ? texts[i].itxt_length : texts[i].text_length);
        *orientation = exifOrientation(raw.data(), raw.size());
    }
}

// A Picture or a PictureDescription.
template <typename Carrier>
void orientationTo(int stated, Carrier* carrier) {
    // With none stated the carrier keeps its own default orientation and source.
    if (stated == 0) return;
    carrier->orientation = stated;
    carrier->orientationSource = "EXIF";
}

// pHYs in pixels per metre, as a BMP holds them; the other unit states an aspect alone.
void resolutionOf(png_structp png, png_infop info, std::int32_t* xPelsPerMeter,
                  std::int32_t* yPelsPerMeter) {
    png_uint_32 xPerUnit = 0, yPerUnit = 0;
    int unit = 0;
    // pHYs counts are unsigned 32-bit and the result is signed, so a count above INT32_MAX is
    // passed over. Both are set or neither is. A count of 2835, for instance, is 72 dots per inch.
    if (png_get_pHYs(png, info, &xPerUnit, &yPerUnit, &unit) && unit == PNG_RESOLUTION_METER &&
        xPerUnit <= INT32_MAX && yPerUnit <= INT32_MAX) {
        *xPelsPerMeter = static_cast<std::int32_t>(xPerUnit);
        *yPelsPerMeter = static_cast<std::int32_t>(yPerUnit);
    }
}

const char* colorTypeName(int colorType) {
    switch (colorType) {
        case PNG_COLOR_TYPE_GRAY: return "grey";
        case PNG_COLOR_TYPE_GRAY_ALPHA: return "grey and alpha";
        case PNG_COLOR_TYPE_RGB: return "RGB";
        case PNG_COLOR_TYPE_RGB_ALPHA: return "RGBA";
        case PNG_COLOR_TYPE_PALETTE: return "palette";
        default: return "unknown";
    }
}

// The reader and its info, whose errors go to `failure`; png_destroy_read_struct frees
// both. False with the message when there is no memory for them.
bool createReader(ErrorText* failure, png_structp* png, png_infop* info, std::string* error) {
    *png = png_create_read_struct(PNG_LIBPNG_VER_STRING, failure, pngError, pngWarning);
    *info = *png ? png_create_info_struct(*png) : nullptr;
    // A null `*info` covers both failures, since it is also null when the reader itself could not
    // be made.
    if (*info != nullptr) return true;
    // Takes a reader that may be null; the info argument is null because no info was made on this
    // path.
    png_destroy_read_struct(png, nullptr, nullptr);
    *error = "out of memory for the PNG reader";
    return false;
}

// Everything that can fail sits between setjmp and the end of this function, which
// holds no object with a destructor; the rows live in the caller's vectors.
bool decode(png_structp png, png_infop info, Reader* reader, Picture* picture,
            std::vector<std::uint8_t>* wide, std::vector<png_bytep>* rows, std::string* error,
            ErrorText* failure) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, reader, pngReadBytes);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (!picture::dimensionsAllowed(width, height, error)) {
        failure->text[0] = '\0';
        return false;
    }
    const int colorType = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    // The rows' samples (without their filter bytes) come out of what follows the header.
    const std::uint64_t storedBits = std::uint64_t{png_get_channels(png, info)} * depth;
    if (!picture::dataSuffices(reader->bytes->size() - reader->at, deflateMostPerByte,
                               std::uint64_t{width} * height * storedBits / 8, error)) {
        failure->text[0] = '\0';
        return false;
    }
    const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    // Palette to RGB, grey below 8 bits to 8, tRNS to an alpha channel; grey with
    // alpha becomes RGBA, the one alpha form a picture has.
    png_set_expand(png);
    const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || transparency;
    const bool gray = (colorType & PNG_COLOR_MASK_COLOR) == 0;
    if (gray && alpha) png_set_gray_to_rgb(png);
    const bool interlaced = png_set_interlace_handling(png) > 1;
    png_read_update_info(png, info);
    const int channels = png_get_channels(png, info);
    const bool sixteen = depth == 16;
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    // 16-bit rows are rounded as they come, through one row; an interlaced file's passes
    // build on one another, so its rows are read whole before they are rounded.
    const std::uint64_t wideRows = !sixteen ? 0 : interlaced ? height : 1;
    if (!picture::bufferAllowed(std::uint64_t{rowBytes} * wideRows, "its 16-bit rows", error) ||
        (interlaced && !picture::bufferAllowed(std::uint64_t{height} * sizeof(png_bytep),
                                               "its row pointers", error))) {
        failure->text[0] = '\0';
        return false;
    }
    picture::allocate(picture, static_cast<int>(width), static_cast<int>(height), channels);
    picture->storedBits = std::max(depth, 8);
    const std::size_t outBytes = static_cast<std::size_t>(width) * channels;
    wide->resize(rowBytes * wideRows);
    const auto rounded = [&](png_uint_32 y) {
        const std::uint8_t* from = wide->data() + (interlaced ? rowBytes * y : 0);
        std::uint8_t* to = picture->pixels.data() + outBytes * y;
        for (std::size_t i = 0; i < outBytes; ++i) {
            to[i] = picture::eightBits(from[2 * i] << 8 | from[2 * i + 1]);
        }
    };
    if (interlaced) {
        rows->resize(height);
        for (png_uint_32 y = 0; y < height; ++y) {
            (*rows)[y] =
                sixteen ? wide->data() + rowBytes * y : picture->pixels.data() + outBytes * y;
        }
        png_read_image(png, rows->data());
        if (sixteen) {
            for (png_uint_32 y = 0; y < height; ++y) rounded(y);
        }
    } else {
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, sixteen ? wide->data() : picture->pixels.data() + outBytes * y,
                         nullptr);
            if (sixteen) rounded(y);
        }
    }
    png_read_end(png, info);
    resolutionOf(png, info, &picture->xPelsPerMeter, &picture->yPelsPerMeter);
    int orientation = 0;
    carriedChunks(png, info, &picture->iccProfile, &orientation);
    orientationTo(orientation, picture);
    return true;
}

bool describeInfo(png_structp png, png_infop info, Reader* reader,
                  PictureDescription* description) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, reader, pngReadBytes);
    png_read_info(png, info);
    description->width = png_get_image_width(png, info);
    description->height = png_get_image_height(png, info);
    description->bitDepth = png_get_bit_depth(png, info);
    description->colorType = colorTypeName(png_get_color_type(png, info));
    if (png_get_valid(png, info, PNG_INFO_tRNS)) description->colorType += " with tRNS";
    resolutionOf(png, info, &description->xPelsPerMeter, &description->yPelsPerMeter);
    int orientation = 0;
    carriedChunks(png, info, &description->iccProfile, &orientation);
    orientationTo(orientation, description);
    return true;
}

bool encode(png_structp png, png_infop info, const Picture& picture,
            std::vector<png_const_bytep>* rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    const int colorType = picture.channels == 1   ? PNG_COLOR_TYPE_GRAY
                          : picture.channels == 3 ? PNG_COLOR_TYPE_RGB
                                                  : PNG_COLOR_TYPE_RGB_ALPHA;
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
                 static_cast<png_uint_32>(picture.height), 8, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (picture.xPelsPerMeter > 0 && picture.yPelsPerMeter > 0) {
        png_set_pHYs(png, info, static_cast<png_uint_32>(picture.xPelsPerMeter),
                     static_cast<png_uint_32>(picture.yPelsPerMeter), PNG_RESOLUTION_METER);
    }
    if (!picture.iccProfile.empty()) {
        // The profile goes as it came, so that its colours stay exact: libpng refuses a
        // few early sRGB profiles that it knows to be slightly wrong, among them the
        // widespread one of 3,144 bytes, which other writers and readers take as sRGB.
        png_set_option(png, PNG_SKIP_sRGB_CHECK_PROFILE, PNG_OPTION_ON);
        png_set_iCCP(png, info, "ICC profile", PNG_COMPRESSION_TYPE_BASE, picture.iccProfile.data(),
                     static_cast<png_uint_32>(picture.iccProfile.size()));
    }
    if (picture.orientation != 1) {
        std::vector<std::uint8_t> exif = exifWithOrientation(picture.orientation);
        png_set_eXIf_1(png, info, static_cast<png_uint_32>(exif.size()), exif.data());
    }
    png_write_info(png, info);
    png_write_rows(png, const_cast<png_bytepp>(rows->data()),
                   static_cast<png_uint_32>(rows->size()));
    png_write_end(png, info);
    return true;
}

}  // namespace

bool readPng(const std::vector<std::uint8_t>& bytes, const ReadOptions&, Picture* picture,
             std::string* error) {
    ErrorText failure{};
    png_structp png = nullptr;
    png_infop info = nullptr;
    if (!createReader(&failure, &png, &info, error)) return false;
    Reader reader{&bytes, 0};
    std::vector<std::uint8_t> wide;
    std::vector<png_bytep> rows;
    const bool ok = decode(png, info, &reader, picture, &wide, &rows, error, &failure);
    // Reached after success, refusal and jump alike, as decode returns here in each case; this is
    // the one place that frees the reader.
    png_destroy_read_struct(&png, &info, nullptr);
    // A text means libpng failed. An empty one means decode refused the picture and `error`
    // already says why.
    if (!ok && failure.text[0] != '\0') *error = std::string("not a readable PNG: ") + failure.text;
    return ok;
}

bool describePng(const std::vector<std::uint8_t>& bytes, PictureDescription* description,
                 std::string* error) {
    ErrorText failure{};
    png_structp png = nullptr;
    png_infop info = nullptr;
    if (!createReader(&failure, &png, &info, error)) return false;
    Reader reader{&bytes, 0};
    const bool ok = describeInfo(png, info, &reader, description);
    png_destroy_read_struct(&png, &info, nullptr);
    // describeInfo returns false only after a jump from pngError, so the text is filled in here.
    if (!ok) *error = std::string("not a readable PNG: ") + failure.text;
    return ok;
}

bool writePng(const Picture& picture, std::vector<std::uint8_t>* bytes, std::string* error) {
    ErrorText failure{};
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, pngError, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Covers a null writer as well as a null info; the destroy call takes either state.
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        *error = "out of memory for the PNG writer";
        return false;
    }
    // pngWriteBytes appends, so what the caller's vector held before has to go first.
    bytes->clear();
    png_set_write_fn(png, bytes, pngWriteBytes, pngFlush);
    std::vector<png_const_bytep> rows(static_cast<std::size_t>(picture.height));
    const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * picture.channels;
    // The picture's rows lie one after another without padding, so row y starts at y times the
    // row's bytes.
    for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = picture.pixels.data() + rowBytes * y;
    const bool ok = encode(png, info, picture, &rows);
    png_destroy_write_struct(&png, &info);
    if (!ok) *error = std::string("cannot write the PNG: ") + failure.text;
    return ok;
}

}  // namespace kohost
