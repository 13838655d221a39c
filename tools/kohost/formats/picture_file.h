// SPDX-License-Identifier: MIT
// Pictures of the other types (PNG, JPEG, GIF, TIFF) in memory, read from and written
// to bytes through the image libraries, the same on Linux and Windows (libraries/). BMP
// never comes here: it goes through the module. A read gives the pixels as stored and
// what the file carries beside them (its orientation, colour profile and frames); the
// converter decides what becomes of those.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/kohost/formats/picture_type.h"

namespace kohost {

// 8-bit samples, rows top-down without padding: grey, RGB, RGBA (straight alpha) or,
// straight from a CMYK file, CMYK.
struct Picture {
    int width = 0;
    int height = 0;
    int channels = 0;   // 1, 3 or 4
    bool cmyk = false;  // the 4 channels are cyan, magenta, yellow and black ink, not RGBA
    bool lab = false;   // the 3 channels are CIE L*, a*, b* under D50, as ICC codes them
    std::vector<std::uint8_t> pixels;
    int storedBits = 8;  // bits per channel in the file, which the 8-bit samples round
    // Pixels per metre, as a BMP holds them; 0 when the file gives none.
    std::int32_t xPelsPerMeter = 0;
    std::int32_t yPelsPerMeter = 0;
    // How the stored rows are to be shown, as EXIF and TIFF number it: 1 is upright, 6
    // (most phone photos) is turned a quarter to the right. `orientationSource` says
    // where it was stated ("EXIF", "TIFF"); empty when the file states none.
    int orientation = 1;
    std::string orientationSource;
    std::vector<std::uint8_t> iccProfile;  // the embedded ICC profile, as stored; empty: none
    int frame = 0;                         // which frame or page this is, from 0
    int frameCount = 1;                    // of how many
};

struct ReadOptions {
    int frame = 0;  // the frame (GIF) or page (TIFF) to read, from 0
};

struct WriteOptions {
    int quality = 90;  // JPEG, 1 to 100
};

// What a file states about its picture, read through the library without decoding
// its pixels: what 'info' shows.
struct PictureDescription {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitDepth = 0;       // bits per sample
    std::string colorType;  // "RGB", "grey", "palette", "CMYK", ... with alpha when stored
    int frameCount = 1;
    int orientation = 1;  // as Picture::orientation
    std::string orientationSource;
    std::int32_t xPelsPerMeter = 0;
    std::int32_t yPelsPerMeter = 0;
    std::vector<std::uint8_t> iccProfile;
};

// `type` is what typeByContent found, never BMP. Within the ReadBounds of this thread,
// if the caller set any up (read_bounds.h).
bool readPicture(PictureType type, const std::vector<std::uint8_t>& bytes,
                 const ReadOptions& options, Picture* picture, std::string* error);
bool describePicture(PictureType type, const std::vector<std::uint8_t>& bytes,
                     PictureDescription* description, std::string* error);
// PNG, JPEG or TIFF, with the picture's profile and, unless it is 1, its orientation.
// A JPEG has no alpha: it is left out.
bool writePicture(PictureType type, const Picture& picture, const WriteOptions& options,
                  std::vector<std::uint8_t>* bytes, std::string* error);

// What each backend shares.
namespace picture {

// Checks a file's dimensions as its decoder reports them, before anything is allocated
// for them: positive, within kohost's image limit (--max-pixels), and within the 2 GiB
// a host image holds; then charges the picture to the read's memory (read_bounds.h).
bool dimensionsAllowed(std::uint64_t width, std::uint64_t height, std::string* error);
// Checks a buffer of `bytes` that a reader allocates beside the picture, before it does:
// refused when out of proportion to the picture (`what` names it in the message: "its
// tiles of 65520 x 65520 pixels"), else charged to the read's memory until the read ends.
// A buffer used again as it grows passes `held`, as ReadBounds::admitBuffer takes it.
bool bufferAllowed(std::uint64_t bytes, const std::string& what, std::string* error,
                   std::uint64_t* held = nullptr);
// Checks, before the picture is allocated, that the file's `dataBytes` of compressed
// data can fill it: each byte yields at most `mostPerByte` bytes of the `neededBytes` of
// samples the picture holds at the least. A file of a few bytes that claims a huge
// picture is refused before anything is allocated for it.
bool dataSuffices(std::uint64_t dataBytes, std::uint64_t mostPerByte, std::uint64_t neededBytes,
                  std::string* error);
// What a CMYK or YCCK JPEG got before kohost converted ink to RGB.
inline constexpr char cmykRefusal[] = "it is a CMYK JPEG; kohost reads grey and colour JPEG files";

// Sizes the pixels for the picture's dimensions and channels.
void allocate(Picture* picture, int width, int height, int channels);

// Says which frame was asked for past the last one.
std::string noSuchFrame(int frame, int frameCount);

// 16-bit samples to 8 bits, rounded.
constexpr std::uint8_t eightBits(unsigned sample) {
    return static_cast<std::uint8_t>((sample * 255u + 32767u) / 65535u);
}

// Resolutions: the files' dots per inch or per centimetre against BMP's per metre.
std::int32_t perMetreFromPerInch(double perInch);
std::int32_t perMetreFromPerCentimetre(double perCentimetre);
double perInchFromPerMetre(std::int32_t perMetre);

}  // namespace picture

// The backend's readers and writers, one per format.
bool readPng(const std::vector<std::uint8_t>& bytes, const ReadOptions& options, Picture* picture,
             std::string* error);
bool readJpeg(const std::vector<std::uint8_t>& bytes, const ReadOptions& options, Picture* picture,
              std::string* error);
bool readGif(const std::vector<std::uint8_t>& bytes, const ReadOptions& options, Picture* picture,
             std::string* error);
bool readTiff(const std::vector<std::uint8_t>& bytes, const ReadOptions& options, Picture* picture,
              std::string* error);
bool describePng(const std::vector<std::uint8_t>& bytes, PictureDescription* description,
                 std::string* error);
bool describeJpeg(const std::vector<std::uint8_t>& bytes, PictureDescription* description,
                  std::string* error);
bool describeGif(const std::vector<std::uint8_t>& bytes, PictureDescription* description,
                 std::string* error);
bool describeTiff(const std::vector<std::uint8_t>& bytes, PictureDescription* description,
                  std::string* error);
bool writePng(const Picture& picture, std::vector<std::uint8_t>* bytes, std::string* error);
bool writeJpeg(const Picture& picture, int quality, std::vector<std::uint8_t>* bytes,
               std::string* error);
bool writeTiff(const Picture& picture, std::vector<std::uint8_t>* bytes, std::string* error);

}  // namespace kohost
