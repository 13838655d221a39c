// SPDX-License-Identifier: MIT
// ICC profiles through LittleCMS: what a profile is, and pictures converted from their
// profile into sRGB, the colours a BMP's values are taken in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/kohost/formats/picture_file.h"

namespace kohost {

enum class ProfileSpace { unreadable, gray, rgb, cmyk, other };

struct ProfileFacts {
    ProfileSpace space = ProfileSpace::unreadable;
    std::string name;   // its description, "Adobe RGB (1998)"; "unnamed" when it has none
    bool srgb = false;  // it moves no colour by more than 1 level from sRGB's own
};

ProfileFacts profileFacts(const std::vector<std::uint8_t>& profile);

// Whether the profile describes the picture's samples: grey for grey, RGB for RGB or
// RGBA, CMYK for ink.
bool profileFits(const ProfileFacts& facts, const Picture& picture);

// The grey, RGB or RGBA picture's colours from its profile into sRGB (grey stays grey,
// with sRGB's tone curve), with the profile's rendering intent; alpha is kept. The
// picture's profile is then none.
bool convertToSrgb(Picture* picture, std::string* error);

// A CMYK picture into RGB: through its CMYK profile when it has one, else by the usual
// formula (each colour is 255 less its ink, scaled by the black that is left). Says
// which in `how`. The picture's profile is then none.
bool inkToRgb(Picture* picture, std::string* how, std::string* error);

// A CIE Lab picture into sRGB through LittleCMS, its D50 white adapted to sRGB's.
bool labToSrgb(Picture* picture, std::string* error);

}  // namespace kohost
