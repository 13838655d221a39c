// SPDX-License-Identifier: MIT
// What a user may ask of an output's pixels and of what it carries beside them, as the
// peers' users know it: --background COLOUR (alpha flattened onto a colour), --gray (a
// grey picture, which the module writes as a grey palette file), --colors N and
// --palette (at most N colours, or 256, which the module writes as a palette file),
// and --strip (no colour profile, resolution or orientation tag in the output).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/kohost/formats/picture_file.h"
#include "tools/kohost/session/scoped_image.h"
#include "tools/kohost/session/session.h"

namespace kohost {

class Arguments;

struct ShapeOptions {
    std::optional<std::array<std::uint8_t, 3>> background;  // red, green, blue
    bool gray = false;
    int colors = 0;  // 2 to 256; 0: as many as the picture has
    bool strip = false;
    bool any() const { return background || gray || colors != 0 || strip; }
};

// Reads --background, --gray, --colors and --palette, --strip; false with a message for
// a colour or a number that is wrong.
bool shapeOptionsFrom(const Arguments& arguments, ShapeOptions* options, std::string* error);

// "white", "#ff8000", "#f80", "255,128,0": the colour, or nothing.
std::optional<std::array<std::uint8_t, 3>> parseColor(const std::string& text);

// Does to the picture what the options ask, in that order, with a note for each thing
// done (and for what could not be done, such as a grey picture that keeps its alpha).
void shapePicture(Picture* picture, const ShapeOptions& options, std::vector<std::string>* notes);

}  // namespace kohost
