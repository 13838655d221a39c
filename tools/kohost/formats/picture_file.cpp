// SPDX-License-Identifier: MIT
#include "tools/kohost/formats/picture_file.h"

#include <cmath>
#include <cstdint>
#include <optional>

#include "tools/kohost/formats/read_bounds.h"

namespace kohost {

bool readPicture(PictureType type, const std::vector<std::uint8_t>& bytes,
                 const ReadOptions& options, Picture* picture, std::string* error) {
    // Declared outside the `if` so that bounds made here last until the reader returns. Bounds the
    // caller already set up stay in force instead.
    std::optional<ReadBounds> own;
    if (ReadBounds::current() == nullptr) own.emplace();
    // PNG and JPEG files hold one picture; GIF and TIFF readers count their own.
    if (options.frame > 0 && (type == PictureType::png || type == PictureType::jpeg)) {
        *error = picture::noSuchFrame(options.frame, 1);
        return false;
    }
    switch (type) {
        case PictureType::png: return readPng(bytes, options, picture, error);
        case PictureType::jpeg: return readJpeg(bytes, options, picture, error);
        case PictureType::gif: return readGif(bytes, options, picture, error);
        case PictureType::tiff: return readTiff(bytes, options, picture, error);
        case PictureType::bmp: break;
    }
    *error = "BMP files are read through the module";
    return false;
}

bool describePicture(PictureType type, const std::vector<std::uint8_t>& bytes,
                     PictureDescription* description, std::string* error) {
    switch (type) {
        case PictureType::png: return describePng(bytes, description, error);
        case PictureType::jpeg: return describeJpeg(bytes, description, error);
        case PictureType::gif: return describeGif(bytes, description, error);
        case PictureType::tiff: return describeTiff(bytes, description, error);
        case PictureType::bmp: break;
    }
    *error = "BMP files are described by the module";
    return false;
}

// Only JPEG takes the quality; PNG and TIFF ignore `options`.
bool writePicture(PictureType type, const Picture& picture, const WriteOptions& options,
                  std::vector<std::uint8_t>* bytes, std::string* error) {
    switch (type) {
        case PictureType::png: return writePng(picture, bytes, error);
        case PictureType::jpeg: return writeJpeg(picture, options.quality, bytes, error);
        case PictureType::tiff: return writeTiff(picture, bytes, error);
        case PictureType::gif:
        case PictureType::bmp: break;
    }
    *error = std::string("kohost does not write ") + typeName(type) + " files this way";
    return false;
}

namespace picture {

bool dimensionsAllowed(std::uint64_t width, std::uint64_t height, std::string* error) {
    if (ReadBounds* bounds = ReadBounds::current())
        return bounds->admitPicture(width, height, error);
    // This temporary lasts for one call, so the picture is checked alone and nothing charged here
    // counts towards a later call.
    return ReadBounds().admitPicture(width, height, error);
}

bool bufferAllowed(std::uint64_t bytes, const std::string& what, std::string* error,
                   std::uint64_t* held) {
    if (ReadBounds* bounds = ReadBounds::current()) {
        return bounds->admitBuffer(bytes, what, error, held);
    }
    return ReadBounds().admitBuffer(bytes, what, error, held);
}

bool dataSuffices(std::uint64_t dataBytes, std::uint64_t mostPerByte, std::uint64_t neededBytes,
                  std::string* error) {
    if (ReadBounds* bounds = ReadBounds::current()) {
        return bounds->admitData(dataBytes, mostPerByte, neededBytes, error);
    }
    return ReadBounds().admitData(dataBytes, mostPerByte, neededBytes, error);
}

// Call only with dimensions already accepted: a negative one would become a huge size.
// Orientation, profile and resolution are left as they were.
void allocate(Picture* picture, int width, int height, int channels) {
    picture->width = width;
    picture->height = height;
    picture->channels = channels;
    // Each factor is widened before multiplying, since 30000 x 30000 x 4 = 3,600,000,000 overflows
    // an int. `assign` also zeroes samples left from an earlier use.
    picture->pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                               static_cast<std::size_t>(channels),
                           0);
}

// Frames count from 0 in code but from 1 in the message: (1, 1) gives "there is no frame 2: the
// file has 1 frame".
std::string noSuchFrame(int frame, int frameCount) {
    return "there is no frame " + std::to_string(frame + 1) + ": the file has " +
           std::to_string(frameCount) + (frameCount == 1 ? " frame" : " frames");
}

namespace {
constexpr double metresPerInch = 0.0254;

std::int32_t perMetre(double value) {
    // Written as a negation so that NaN also gives 0, meaning no resolution. The upper limit comes
    // before rounding, so the result fits 32 bits.
    if (!(value > 0) || value >= INT32_MAX) return 0;
    return static_cast<std::int32_t>(std::lround(value));
}
}  // namespace

// 72 per inch is 2834.6 per metre, stored as 2835.
std::int32_t perMetreFromPerInch(double perInch) { return perMetre(perInch / metresPerInch); }
std::int32_t perMetreFromPerCentimetre(double perCentimetre) {
    return perMetre(perCentimetre * 100);
}
// Rounding is not undone: 2835 gives 72.009, not 72.
double perInchFromPerMetre(std::int32_t perMetre) { return perMetre * metresPerInch; }

}  // namespace picture
}  // namespace kohost
