// SPDX-License-Identifier: MIT
// What a file is, in words, when the module refuses it because it does not read that
// kind of file: OS/2 bitmaps, top-down rows, bit-field masks, 2 bits per pixel, JPEG or
// PNG inside a BMP, and files too short to be a BMP at all. The module's own message
// names the field; this names the kind of file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <kobmp/kobmp.h>

namespace kohost {

// "it is an OS/2 bitmap (12-byte header), which the module does not read"; empty when
// the header shows nothing of the kind. `stated` is inspect's answer for the headers as
// they state the file (statedHeaders in bmp_requests.h), as far as it read them.
std::string refusalNote(const std::vector<std::uint8_t>& file, const koBmpInfo& stated);

}  // namespace kohost
