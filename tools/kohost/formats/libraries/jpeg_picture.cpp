// JPEG through libjpeg-turbo: baseline and progressive, grey and colour. CMYK and
// YCCK files are refused, since a picture holds no ink channels.
#include <cstdio>
// jpeglib.h needs FILE and size_t declared before it.
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>

#include "tools/kohost/formats/picture_file.h"

namespace kohost {
namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char text[JMSG_LENGTH_MAX];
};

extern "C" void jpegError(j_common_ptr info) {
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    info->err->format_message(info, manager->text);
    std::longjmp(manager->jump, 1);
}

extern "C" void jpegMessage(j_common_ptr) {}

void densityToPicture(const jpeg_decompress_struct& info, Picture* picture) {
    if (!info.saw_JFIF_marker) return;
    if (info.density_unit == 1) {
        picture->xPelsPerMeter = picture::perMetreFromPerInch(info.X_density);
        picture->yPelsPerMeter = picture::perMetreFromPerInch(info.Y_density);
    } else if (info.density_unit == 2) {
        picture->xPelsPerMeter = picture::perMetreFromPerCentimetre(info.X_density);
        picture->yPelsPerMeter = picture::perMetreFromPerCentimetre(info.Y_density);
    }
}

// The unit and density of JFIF that give back the closest pixels per metre: dots per
// inch when they give it back as well as dots per centimetre do.
void densityFromPicture(std::int32_t perMetre, UINT8* unit, UINT16* density) {
    const double perInch = picture::perInchFromPerMetre(perMetre);
    const long inch = std::lround(perInch);
    const long centimetre = std::lround(perMetre / 100.0);
    const long inchError =
        std::labs(picture::perMetreFromPerInch(static_cast<double>(inch)) - perMetre);
    const long centimetreError = std::labs(centimetre * 100 - perMetre);
    if (inchError <= centimetreError && inch >= 1 && inch <= 65535) {
        *unit = 1;
        *density = static_cast<UINT16>(inch);
    } else if (centimetre >= 1 && centimetre <= 65535) {
        *unit = 2;
        *density = static_cast<UINT16>(centimetre);
    }
}

enum class Outcome { ok, failed, refused };

Outcome decode(jpeg_decompress_struct* info, ErrorManager* errors,
               const std::vector<std::uint8_t>& bytes, Picture* picture, std::string* error) {
    if (setjmp(errors->jump)) return Outcome::failed;
    jpeg_create_decompress(info);
    jpeg_mem_src(info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(info, TRUE);
    if (info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK) {
        *error = picture::cmykRefusal;
        return Outcome::refused;
    }
    if (!picture::dimensionsAllowed(info->image_width, info->image_height, error)) {
        return Outcome::refused;
    }
    const bool grey = info->num_components == 1;
    info->out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(info);
    picture::allocate(picture, static_cast<int>(info->output_width),
                      static_cast<int>(info->output_height), grey ? 1 : 3);
    const std::size_t rowBytes = static_cast<std::size_t>(picture->width) * picture->channels;
    while (info->output_scanline < info->output_height) {
        JSAMPROW row = picture->pixels.data() + rowBytes * info->output_scanline;
        jpeg_read_scanlines(info, &row, 1);
    }
    jpeg_finish_decompress(info);
    densityToPicture(*info, picture);
    return Outcome::ok;
}

bool encode(jpeg_compress_struct* info, ErrorManager* errors, const Picture& picture, int quality,
            const std::vector<std::uint8_t>& rgb, unsigned char** buffer, unsigned long* size) {
    if (setjmp(errors->jump)) return false;
    jpeg_create_compress(info);
    jpeg_mem_dest(info, buffer, size);
    info->image_width = static_cast<JDIMENSION>(picture.width);
    info->image_height = static_cast<JDIMENSION>(picture.height);
    const bool grey = picture.channels == 1;
    info->input_components = grey ? 1 : 3;
    info->in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(info);
    jpeg_set_quality(info, quality, TRUE);
    if (picture.xPelsPerMeter > 0 && picture.yPelsPerMeter > 0) {
        densityFromPicture(picture.xPelsPerMeter, &info->density_unit, &info->X_density);
        UINT8 unit = info->density_unit;
        densityFromPicture(picture.yPelsPerMeter, &unit, &info->Y_density);
        if (unit != info->density_unit) {  // one unit for both: per centimetre then
            info->density_unit = 2;
            info->X_density = static_cast<UINT16>(std::lround(picture.xPelsPerMeter / 100.0));
            info->Y_density = static_cast<UINT16>(std::lround(picture.yPelsPerMeter / 100.0));
        }
    }
    jpeg_start_compress(info, TRUE);
    const std::uint8_t* rows = grey || picture.channels == 3 ? picture.pixels.data() : rgb.data();
    const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * info->input_components;
    while (info->next_scanline < info->image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rows + rowBytes * info->next_scanline);
        jpeg_write_scanlines(info, &row, 1);
    }
    jpeg_finish_compress(info);
    return true;
}

}  // namespace

bool readJpeg(const std::vector<std::uint8_t>& bytes, Picture* picture, std::string* error) {
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = jpegError;
    errors.base.output_message = jpegMessage;
    const Outcome outcome = decode(&info, &errors, bytes, picture, error);
    jpeg_destroy_decompress(&info);
    if (outcome == Outcome::failed) *error = std::string("not a readable JPEG: ") + errors.text;
    return outcome == Outcome::ok;
}

bool writeJpeg(const Picture& picture, int quality, std::vector<std::uint8_t>* bytes,
               std::string* error) {
    // A JPEG has no alpha; the colours are written as they are.
    std::vector<std::uint8_t> rgb;
    if (picture.channels == 4) {
        rgb.resize(picture.pixels.size() / 4 * 3);
        for (std::size_t from = 0, to = 0; from < picture.pixels.size(); from += 4, to += 3) {
            std::memcpy(&rgb[to], &picture.pixels[from], 3);
        }
    }
    jpeg_compress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = jpegError;
    errors.base.output_message = jpegMessage;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool ok = encode(&info, &errors, picture, quality, rgb, &buffer, &size);
    jpeg_destroy_compress(&info);
    if (ok) bytes->assign(buffer, buffer + size);
    std::free(buffer);
    if (!ok) *error = std::string("cannot write the JPEG: ") + errors.text;
    return ok;
}

}  // namespace kohost
