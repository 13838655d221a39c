// SPDX-License-Identifier: MIT
// JPEG through libjpeg-turbo: baseline and progressive, grey, colour and CMYK (YCCK
// too, as CMYK). The EXIF orientation (APP1) and the ICC profile (APP2) come with the
// picture, for the converter to apply or carry. A file whose data is cut short or
// damaged is refused, as the library's warnings say, rather than read with rows it
// made up; so is a file of more scans than any picture needs.
#include <cstdio>
// jpeglib.h needs FILE and size_t declared before it.
#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <limits>
// jerror.h after jpeglib.h, whose types it uses.
#include <jerror.h>

#include "tools/kohost/formats/exif.h"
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

// Where no pixel is decoded (a write, a look at the header), warnings say nothing of
// the picture.
extern "C" void jpegQuiet(j_common_ptr, int) {}

// The library's errors jump back through `errors`; its warnings and traces go to `emit`.
jpeg_error_mgr* errorsTo(ErrorManager* errors, decltype(jpeg_error_mgr::emit_message) emit) {
    jpeg_error_mgr* base = jpeg_std_error(&errors->base);
    base->error_exit = jpegError;
    base->emit_message = emit;
    return base;
}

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

// Huffman-coded data spends at least one bit on each block's DC coefficient, in the
// first scan of its component; so the data holds at least a bit for each block of the
// component with the most. Arithmetic coding has no such floor: 0.
std::uint64_t leastDataBytes(const jpeg_decompress_struct& info) {
    if (info.arith_code) return 0;
    std::uint64_t blocks = 0;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& component = info.comp_info[c];
        blocks = std::max<std::uint64_t>(
            blocks, std::uint64_t{component.width_in_blocks} * component.height_in_blocks);
    }
    return (blocks + 7) / 8;
}

// The first EXIF segment's data after its signature, or null.
jpeg_saved_marker_ptr exifSegment(const jpeg_decompress_struct& info);

// The JFIF density when it gives a unit, else EXIF's XResolution and YResolution.
void densityToPicture(const jpeg_decompress_struct& info, Picture* picture) {
    if (!info.saw_JFIF_marker || info.density_unit == 0) {
        jpeg_saved_marker_ptr exif = exifSegment(info);
        if (exif == nullptr) return;
        const ExifResolution stated =
            exifResolution(exif->data + exifSignatureSize, exif->data_length - exifSignatureSize);
        if (stated.perCentimetre) {
            picture->xPelsPerMeter = picture::perMetreFromPerCentimetre(stated.x);
            picture->yPelsPerMeter = picture::perMetreFromPerCentimetre(stated.y);
        } else {
            picture->xPelsPerMeter = picture::perMetreFromPerInch(stated.x);
            picture->yPelsPerMeter = picture::perMetreFromPerInch(stated.y);
        }
        return;
    }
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

constexpr int exifMarker = JPEG_APP0 + 1;
constexpr int iccMarker = JPEG_APP0 + 2;

// Keeps the segments that carry the orientation and the profile; call before the header.
void saveCarriedMarkers(jpeg_decompress_struct* info) {
    jpeg_save_markers(info, exifMarker, 0xFFFF);
    jpeg_save_markers(info, iccMarker, 0xFFFF);
}

jpeg_saved_marker_ptr exifSegment(const jpeg_decompress_struct& info) {
    for (jpeg_saved_marker_ptr m = info.marker_list; m != nullptr; m = m->next) {
        if (m->marker == exifMarker && m->data_length >= exifSignatureSize &&
            std::memcmp(m->data, exifSignature, exifSignatureSize) == 0) {
            return m;
        }
    }
    return nullptr;
}

// The orientation of the first EXIF segment; 0 when none states one.
int orientationOf(const jpeg_decompress_struct& info) {
    jpeg_saved_marker_ptr exif = exifSegment(info);
    return exif == nullptr ? 0
                           : exifOrientation(exif->data + exifSignatureSize,
                                             exif->data_length - exifSignatureSize);
}

// The profile, joined from its APP2 segments by the library, which gives it only
// before decompression starts. The library call comes first: nothing to free is held
// if it jumps out.
void profileOf(jpeg_decompress_struct* info, std::vector<std::uint8_t>* profile) {
    JOCTET* data = nullptr;
    unsigned int length = 0;
    if (jpeg_read_icc_profile(info, &data, &length) && data != nullptr) {
        profile->assign(data, data + length);
    }
    std::free(data);
}

bool isInk(J_COLOR_SPACE space) { return space == JCS_CMYK || space == JCS_YCCK; }

const char* colorSpaceName(J_COLOR_SPACE space) {
    switch (space) {
        case JCS_GRAYSCALE: return "grey";
        case JCS_YCbCr: return "YCbCr";
        case JCS_RGB: return "RGB";
        case JCS_CMYK: return "CMYK";
        case JCS_YCCK: return "YCCK";
        default: return "unknown";
    }
}

// jpeg_mem_src counts the bytes in an unsigned long, 32 bits on Windows.
bool memorySourceHolds(const std::vector<std::uint8_t>& bytes, std::string* error) {
    if (bytes.size() <= std::numeric_limits<unsigned long>::max()) return true;
    *error = "the JPEG file is larger than the JPEG library reads (4 GiB)";
    return false;
}

// The header, with the segments that carry the orientation and the profile, of bytes
// that memorySourceHolds passed.
void readHeader(jpeg_decompress_struct* info, const std::vector<std::uint8_t>& bytes) {
    jpeg_mem_src(info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    saveCarriedMarkers(info);
    jpeg_read_header(info, TRUE);
}

enum class Outcome { ok, failed, refused };

Outcome decode(jpeg_decompress_struct* info, ErrorManager* errors, jpeg_progress_mgr* progress,
               const std::vector<std::uint8_t>& bytes, Picture* picture, std::string* error) {
    if (setjmp(errors->jump)) return Outcome::failed;
    jpeg_create_decompress(info);
    info->progress = progress;
    readHeader(info, bytes);
    if (!picture::dimensionsAllowed(info->image_width, info->image_height, error) ||
        !picture::dataSuffices(info->src->bytes_in_buffer, 1, leastDataBytes(*info), error) ||
        !picture::bufferAllowed(coefficientBytes(info), "its arrays of coefficients", error)) {
        return Outcome::refused;
    }
    // YCCK comes out as CMYK; the converter turns ink into RGB.
    const bool ink = isInk(info->jpeg_color_space);
    const bool gray = info->num_components == 1;
    info->out_color_space = ink ? JCS_CMYK : gray ? JCS_GRAYSCALE : JCS_RGB;
    // The saved segments live until the decompression ends.
    profileOf(info, &picture->iccProfile);
    if (const int orientation = orientationOf(*info); orientation != 0) {
        picture->orientation = orientation;
        picture->orientationSource = "EXIF";
    }
    densityToPicture(*info, picture);
    jpeg_start_decompress(info);
    picture::allocate(picture, static_cast<int>(info->output_width),
                      static_cast<int>(info->output_height),
                      ink    ? 4
                      : gray ? 1
                             : 3);
    picture->cmyk = ink;
    const std::size_t rowBytes = static_cast<std::size_t>(picture->width) * picture->channels;
    while (info->output_scanline < info->output_height) {
        JSAMPROW row = picture->pixels.data() + rowBytes * info->output_scanline;
        jpeg_read_scanlines(info, &row, 1);
    }
    jpeg_finish_decompress(info);
    // Adobe's files store ink inverted (0 is full ink), as its APP14 segment says.
    if (ink && info->saw_Adobe_marker) {
        for (std::uint8_t& sample : picture->pixels)
            sample = static_cast<std::uint8_t>(255 - sample);
    }
    return Outcome::ok;
}

bool describeHeader(jpeg_decompress_struct* info, ErrorManager* errors,
                    const std::vector<std::uint8_t>& bytes, PictureDescription* description) {
    if (setjmp(errors->jump)) return false;
    jpeg_create_decompress(info);
    readHeader(info, bytes);
    description->width = info->image_width;
    description->height = info->image_height;
    description->bitDepth = info->data_precision;
    description->colorType = colorSpaceName(info->jpeg_color_space);
    Picture resolution;
    densityToPicture(*info, &resolution);
    description->xPelsPerMeter = resolution.xPelsPerMeter;
    description->yPelsPerMeter = resolution.yPelsPerMeter;
    if (const int orientation = orientationOf(*info); orientation != 0) {
        description->orientation = orientation;
        description->orientationSource = "EXIF";
    }
    profileOf(info, &description->iccProfile);
    return true;
}

bool encode(jpeg_compress_struct* info, ErrorManager* errors, const Picture& picture, int quality,
            const std::vector<std::uint8_t>& rgb, unsigned char** buffer, unsigned long* size) {
    if (setjmp(errors->jump)) return false;
    jpeg_create_compress(info);
    jpeg_mem_dest(info, buffer, size);
    info->image_width = static_cast<JDIMENSION>(picture.width);
    info->image_height = static_cast<JDIMENSION>(picture.height);
    const bool gray = picture.channels == 1;
    info->input_components = gray ? 1 : 3;
    info->in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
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
    if (picture.orientation != 1) {
        std::vector<std::uint8_t> exif(exifSignature, exifSignature + exifSignatureSize);
        const std::vector<std::uint8_t> fields = exifWithOrientation(picture.orientation);
        exif.insert(exif.end(), fields.begin(), fields.end());
        jpeg_write_marker(info, exifMarker, exif.data(), static_cast<unsigned int>(exif.size()));
    }
    if (!picture.iccProfile.empty()) {
        jpeg_write_icc_profile(info, picture.iccProfile.data(),
                               static_cast<unsigned int>(picture.iccProfile.size()));
    }
    const std::uint8_t* rows = gray || picture.channels == 3 ? picture.pixels.data() : rgb.data();
    const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * info->input_components;
    while (info->next_scanline < info->image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rows + rowBytes * info->next_scanline);
        jpeg_write_scanlines(info, &row, 1);
    }
    jpeg_finish_compress(info);
    return true;
}

}  // namespace

bool readJpeg(const std::vector<std::uint8_t>& bytes, const ReadOptions&, Picture* picture,
              std::string* error) {
    if (!memorySourceHolds(bytes, error)) return false;
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    info.err = errorsTo(&errors, jpegMessage);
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

bool describeJpeg(const std::vector<std::uint8_t>& bytes, PictureDescription* description,
                  std::string* error) {
    if (!memorySourceHolds(bytes, error)) return false;
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    info.err = errorsTo(&errors, jpegQuiet);
    const bool ok = describeHeader(&info, &errors, bytes, description);
    jpeg_destroy_decompress(&info);
    if (!ok) *error = std::string("not a readable JPEG: ") + errors.text;
    return ok;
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
    info.err = errorsTo(&errors, jpegQuiet);
    unsigned char* buffer = nullptr;
    // jpeg_mem_dest's unsigned long is 32 bits on Windows: enough, since a picture holds
    // at most 2^29 pixels (picture::dimensionsAllowed) and a 4:2:0 JPEG takes at most
    // 3 bytes a pixel.
    unsigned long size = 0;
    const bool ok = encode(&info, &errors, picture, quality, rgb, &buffer, &size);
    jpeg_destroy_compress(&info);
    if (ok) bytes->assign(buffer, buffer + size);
    std::free(buffer);
    if (!ok) *error = std::string("cannot write the JPEG: ") + errors.text;
    return ok;
}

}  // namespace kohost
