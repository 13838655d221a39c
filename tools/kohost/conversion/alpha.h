// What kohost does about a picture's alpha so that it comes out as it went in.
#pragma once

#include "tools/kohost/session/image_rows.h"

namespace kohost {

// True when the image has alpha and some pixel is not fully opaque.
bool hasTranslucentPixels(const koImage& image);

// A BMP's fourth bytes that are 0 in every pixel are padding, not transparency, as
// readers take them: makes such an image opaque and says whether it did.
bool makeUnusedAlphaOpaque(koImage& image);

// The words that the message line adds for it.
inline constexpr char unusedAlphaNote[] = "alpha byte unused: written opaque";

}  // namespace kohost
