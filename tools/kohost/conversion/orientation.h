// SPDX-License-Identifier: MIT
// Turning a picture upright by the orientation its file states, as viewers show it.
#pragma once

#include "tools/kohost/formats/picture_file.h"

namespace kohost {

// Rearranges the pixels of a picture of orientation 2 to 8 so that it shows upright
// with orientation 1; orientations 5 to 8 swap the width and the height, and the two
// resolutions with them.
void turnUpright(Picture* picture);

}  // namespace kohost
