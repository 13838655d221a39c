// SPDX-License-Identifier: MIT
// The module's five pixel formats, and the rule that a sized image's fields follow:
// row y at pixels + y * bytesPerLine, each row at least width times the bytes of a
// pixel, and all rows within the bufferSize bytes from pixels on, which the module may
// write whole (a run-length load fills them first).
#pragma once

#include <cstdint>
#include <string>

#include <kobmp/kobmp.h>

namespace hostcheck {

// 0 for a host format.
int bytesPerPixel(std::int32_t format);
// "format 7 (BGR24)", or "host format 12".
std::string formatName(std::int32_t format);

// Why the image does not hold width x height pixels of `format` as the guide says;
// empty when it does. For a host format only what the module may rely on is checked.
std::string geometryFault(const koImage& image, std::int32_t format, std::int32_t width,
                          std::int32_t height);

// Fills all bufferSize bytes with `seed`, as the module may; false when they do not
// read back.
bool fillsWhole(koImage& image, std::uint8_t seed);
bool stillFilled(const koImage& image, std::uint8_t seed);

}  // namespace hostcheck
