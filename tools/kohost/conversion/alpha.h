// SPDX-License-Identifier: MIT
// What kohost does about a picture's alpha so that it comes out as it went in.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/kohost/session/image_rows.h"

namespace kohost {

// True when the image has alpha and some pixel is not fully opaque.
bool hasTranslucentPixels(const koImage& image);

// A BMP's fourth bytes that are 0 in every pixel are padding, not transparency, as
// readers take them: makes such an image opaque and says whether it did.
bool makeUnusedAlphaOpaque(koImage& image);

// Whether a palette file's palette holds alpha in its entries' reserved bytes: some are
// not 0 (all 0 is the padding most writers leave), some are not 255 (all 255 is opaque,
// as the module writes a picture without alpha), and they are no copy of something
// else that writers put there: of each entry's index, or of one of its colour bytes in
// every entry (a grey palette of i, i, i, i). `info` is inspect's answer for the file,
// which says where its palette lies and how many entries a load uses.
bool paletteHoldsAlpha(const std::vector<std::uint8_t>& file, const koBmpInfo& info);

// The words that the message line adds for it.
inline constexpr char unusedAlphaNote[] = "alpha byte unused: written opaque";

}  // namespace kohost
