// SPDX-License-Identifier: MIT
// What becomes of what a picture carries beside its pixels (ink, orientation, colour
// profile, frames) on its way into a file of the output's type, and the words the
// message line adds for each.
#pragma once

#include <string>
#include <vector>

#include "tools/kohost/formats/picture_file.h"
#include "tools/kohost/formats/picture_type.h"

namespace kohost {

struct CarryOptions {
    bool keepOrientation = false;  // the stored pixels, and the tag where the output holds one
    bool keepValues = false;       // a BMP gets the stored values, not colours in sRGB
};

// Ink becomes RGB; the picture is turned upright unless keepOrientation; its profile is
// carried where the output holds one (PNG, JPEG, TIFF), and for a BMP, which holds
// none, its colours go into sRGB unless keepValues. Adds a note for each thing done.
bool carryOver(Picture* picture, PictureType output, const CarryOptions& options,
               std::vector<std::string>* notes, std::string* error);

}  // namespace kohost
