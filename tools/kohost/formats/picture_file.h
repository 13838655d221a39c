// Pictures of the other types (PNG, JPEG, GIF, TIFF) in memory, read from and written
// to bytes through the platform's libraries: the Debian ones on Linux, the Windows
// Imaging Component on Windows. BMP never comes here: it goes through the module.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/kohost/formats/picture_type.h"

namespace kohost {

// 8-bit samples, rows top-down without padding: grey, RGB or RGBA (straight alpha).
struct Picture {
    int width = 0;
    int height = 0;
    int channels = 0;  // 1, 3 or 4
    std::vector<std::uint8_t> pixels;
    // Pixels per metre, as a BMP holds them; 0 when the file gives none.
    std::int32_t xPelsPerMeter = 0;
    std::int32_t yPelsPerMeter = 0;
};

struct WriteOptions {
    int quality = 90;  // JPEG, 1 to 100
};

// `type` is what typeByContent found, never BMP. Within the ReadBounds of this thread,
// if the caller set any up.
bool readPicture(PictureType type, const std::vector<std::uint8_t>& bytes, Picture* picture,
                 std::string* error);
// PNG, JPEG or TIFF. A JPEG has no alpha: it is left out.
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
bool bufferAllowed(std::uint64_t bytes, const std::string& what, std::string* error);
// What a CMYK or YCCK JPEG gets: a picture holds no ink channels.
inline constexpr char cmykRefusal[] = "it is a CMYK JPEG; kohost reads grey and colour JPEG files";

// Sizes the pixels for the picture's dimensions and channels.
void allocate(Picture* picture, int width, int height, int channels);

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
bool readPng(const std::vector<std::uint8_t>& bytes, Picture* picture, std::string* error);
bool readJpeg(const std::vector<std::uint8_t>& bytes, Picture* picture, std::string* error);
bool readGif(const std::vector<std::uint8_t>& bytes, Picture* picture, std::string* error);
bool readTiff(const std::vector<std::uint8_t>& bytes, Picture* picture, std::string* error);
bool writePng(const Picture& picture, std::vector<std::uint8_t>* bytes, std::string* error);
bool writeJpeg(const Picture& picture, int quality, std::vector<std::uint8_t>* bytes,
               std::string* error);
bool writeTiff(const Picture& picture, std::vector<std::uint8_t>* bytes, std::string* error);

}  // namespace kohost
