// SPDX-License-Identifier: MIT
// Top-down files store their first row at the top. Every decoder writes file row k into
// image row height - 1 - k; given a view of the image whose rows run the other way (row
// 0 at the bottom, a negative row length), the same decoder puts file row k at the top
// instead, at the same speed.
#pragma once

#include <cstdint>

#include "codec/image.h"

namespace kobmp {

inline koImage upsideDownView(const koImage& image) {
    koImage view = image;
    if (image.height > 0) view.pixels = imageRow(image, image.height - 1);
    view.bytesPerLine = -image.bytesPerLine;
    return view;
}

// The bytes a row of the image holds, whichever way its rows run.
inline std::int64_t rowCapacity(const koImage& image) {
    return image.bytesPerLine < 0 ? -std::int64_t{image.bytesPerLine} : image.bytesPerLine;
}

}  // namespace kobmp
