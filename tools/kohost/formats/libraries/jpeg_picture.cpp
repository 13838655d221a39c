// JPEG through libjpeg-turbo: baseline and progressive, grey and colour. CMYK and
// YCCK files are refused, since a picture holds no ink channels. A file whose data is
// cut short or damaged is refused, as the library's warnings say, rather than read
// with rows it made up; so is a file of more scans than any picture needs.
#include <cstdio>
// jpeglib.h needs FILE and size_t declared before it.
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
// jerror.h after jpeglib.h, whose types it uses.
#include <jerror.h>

#include "tools/kohost/formats/picture_file.h"

namespace kohost {
namespace {

// A progressive file has about 10 scans, and encoders that tune them use a few dozen;
// each scan is a pass over the whole picture, so a file of thousands of tiny scans
// costs minutes. None that a real picture needs reaches this.
constexpr int mostScans = 500;

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char text[JMSG_LENGTH_MAX + 100];
    bool refusal = false;  // `text` is kohost's own reason, not the library's
};

extern "C" void jpegError(j_common_ptr info) {
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    info->err->format_message(info, manager->text);
    std::longjmp(manager->jump, 1);
}

// The warnings that say the picture's data is cut short or damaged: the library then
// fills what it could not decode with grey, or decodes it wrongly.
bool meansLostData(int code) {
    switch (code) {
        case JWRN_JPEG_EOF:
        case JWRN_HIT_MARKER:
        case JWRN_MUST_RESYNC:
        case JWRN_NOT_SEQUENTIAL:
        case JWRN_BOGUS_PROGRESSION:
        case JWRN_HUFF_BAD_CODE:
        case JWRN_ARITH_BAD_CODE: return true;
        default: return false;
    }
}

// Level -1 is a warning; the others trace the decoding and say nothing of the picture.
extern "C" void jpegMessage(j_common_ptr info, int level) {
    if (level >= 0 || !meansLostData(info->err->msg_code)) return;
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    char warning[JMSG_LENGTH_MAX];
    info->err->format_message(info, warning);
    const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->output_scanline > 0 &&
        decompress->output_scanline < decompress->output_height) {
        std::snprintf(manager->text, sizeof manager->text,
                      "the file is damaged or cut short (%s) after row %u of %u", warning,
                      decompress->output_scanline, decompress->output_height);
    } else {
        std::snprintf(manager->text, sizeof manager->text, "the file is damaged or cut short (%s)",
                      warning);
    }
    std::longjmp(manager->jump, 1);
}

// Counts the scans as the library reads them.
extern "C" void jpegProgress(j_common_ptr info) {
    const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->input_scan_number <= mostScans) return;
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    std::snprintf(manager->text, sizeof manager->text,
                  "it has more than %d scans, more than any picture needs", mostScans);
    manager->refusal = true;
    std::longjmp(manager->jump, 1);
}

extern "C" void jpegWriterMessage(j_common_ptr, int) {}

// The whole-picture arrays of coefficients (two bytes each) that a file of several
// scans is decoded into before any row comes out; 0 for one scan, decoded row by row.
std::uint64_t coefficientBytes(jpeg_decompress_struct* info) {
    if (!jpeg_has_multiple_scans(info)) return 0;
    std::uint64_t bytes = 0;
    for (int c = 0; c < info->num_components; ++c) {
        const jpeg_component_info& component = info->comp_info[c];
        const auto roundUp = [](std::uint64_t value, std::uint64_t step) {
            return (value + step - 1) / step * step;
        };
        bytes += roundUp(component.width_in_blocks, component.h_samp_factor) *
                 roundUp(component.height_in_blocks, component.v_samp_factor) * sizeof(JBLOCK);
    }
    return bytes;
}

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

Outcome decode(jpeg_decompress_struct* info, ErrorManager* errors, jpeg_progress_mgr* progress,
               const std::vector<std::uint8_t>& bytes, Picture* picture, std::string* error) {
    if (setjmp(errors->jump)) return Outcome::failed;
    jpeg_create_decompress(info);
    info->progress = progress;
    jpeg_mem_src(info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(info, TRUE);
    if (info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK) {
        *error = picture::cmykRefusal;
        return Outcome::refused;
    }
    if (!picture::dimensionsAllowed(info->image_width, info->image_height, error) ||
        !picture::bufferAllowed(coefficientBytes(info), "its arrays of coefficients", error)) {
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
    errors.base.emit_message = jpegMessage;
    jpeg_progress_mgr progress{};
    progress.progress_monitor = jpegProgress;
    const Outcome outcome = decode(&info, &errors, &progress, bytes, picture, error);
    jpeg_destroy_decompress(&info);
    if (outcome == Outcome::failed) {
        *error = errors.refusal ? std::string(errors.text)
                                : std::string("not a readable JPEG: ") + errors.text;
    }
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
    errors.base.emit_message = jpegWriterMessage;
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
