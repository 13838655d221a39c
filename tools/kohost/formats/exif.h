// SPDX-License-Identifier: MIT
// EXIF data as JPEG's APP1 segment (after "Exif\0\0") and PNG's eXIf chunk hold it: a
// TIFF header and its first directory. kohost reads one field of it, the orientation,
// and writes EXIF data that holds that field alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kohost {

// What JPEG's APP1 segment starts with before the TIFF header.
inline constexpr char exifSignature[] = "Exif\0";  // with its terminator: 6 bytes
inline constexpr std::size_t exifSignatureSize = 6;

// The orientation the first directory states, 1 to 8; 0 when it states none or none
// that is valid.
int exifOrientation(const std::uint8_t* data, std::size_t size);

// XResolution and YResolution of the first directory, 0 when it states none; per inch
// unless ResolutionUnit says per centimetre.
struct ExifResolution {
    double x = 0;
    double y = 0;
    bool perCentimetre = false;
};
ExifResolution exifResolution(const std::uint8_t* data, std::size_t size);

// The EXIF data (from the TIFF header on) of a PNG text chunk "Raw profile type exif",
// as other tools write EXIF into PNG files: the bytes in hex after a line of the name
// and a line of the length. Empty when it holds none.
std::vector<std::uint8_t> exifFromRawProfile(const char* text, std::size_t length);

// EXIF data (from the TIFF header on) whose one field is the orientation.
std::vector<std::uint8_t> exifWithOrientation(int orientation);

}  // namespace kohost
