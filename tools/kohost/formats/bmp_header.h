// SPDX-License-Identifier: MIT
// The header fields a BMP file stores, as 'info' lists them (bf..., then bi... or, for an
// OS/2 1.x header, bc...), and the file header a clipboard DIB lacks. The fields are read
// where they lie whatever the module makes of the file, so that a file it refuses shows
// what it holds; everything kohost decides by a BMP's headers it takes from the module's
// inspect (bmp_requests.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "tools/kohost/formats/bmp_kind.h"

namespace kohost {

// The stored fields of a file that starts with a BMP's headers, as rows; none for fewer
// bytes than they take.
std::vector<InfoRow> storedFieldRows(const std::vector<std::uint8_t>& file);

// A clipboard DIB: a BMP without its 14-byte file header, which starts with the size of
// its info header. Gives it the file header it lacks, with the pixels after the colour
// masks and the palette that its header states; false, leaving them alone, for bytes
// that do not start as a DIB does.
bool addFileHeader(std::vector<std::uint8_t>* dib);
// The bytes of a file named *.dib that are no picture as they are, given that header.
void headerForDib(const std::filesystem::path& file, std::vector<std::uint8_t>* bytes);

}  // namespace kohost
