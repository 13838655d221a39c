// SPDX-License-Identifier: MIT
// The header fields a BMP file stores, as 'info' lists them (bf..., then bi... or, for an
// OS/2 1.x header, bc...). The fields are read where they lie whatever the module makes
// of the file, so that a file it refuses shows what it holds; what kohost decides by a
// BMP's headers it takes from the module's inspect (bmp_requests.h), apart from how far
// standard input is read when inspect refuses the headers (file_io.h).
#pragma once

#include <cstdint>
#include <vector>

#include "tools/kohost/formats/bmp_kind.h"

namespace kohost {

// The stored fields of a file that starts with a BMP's headers, as rows; none for fewer
// bytes than they take.
std::vector<InfoRow> storedFieldRows(const std::vector<std::uint8_t>& file);

}  // namespace kohost
