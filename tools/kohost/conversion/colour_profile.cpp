// SPDX-License-Identifier: MIT
#include "tools/kohost/conversion/colour_profile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <lcms2.h>

namespace kohost {
namespace {

// LittleCMS handles that close themselves.
class Profile {
public:
    explicit Profile(cmsHPROFILE profile) : profile_(profile) {}
    // Empty bytes, or bytes LittleCMS cannot open, leave a null handle instead of throwing; users
    // test get() or let Transform pass the null on.
    explicit Profile(const std::vector<std::uint8_t>& bytes)
        : profile_(bytes.empty() ? nullptr
                                 : cmsOpenProfileFromMem(
                                       bytes.data(), static_cast<cmsUInt32Number>(bytes.size()))) {}
    ~Profile() {
        if (profile_ != nullptr) cmsCloseProfile(profile_);
    }
    // Each handle has one owner; a copy would close it twice.
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;
    cmsHPROFILE get() const { return profile_; }

private:
    cmsHPROFILE profile_;
};

class Transform {
public:
    // A null profile on either side gives a null transform, so callers need one test of get() to
    // cover a failed open, a failed create and an unsupported pairing alike.
    Transform(const Profile& from, cmsUInt32Number fromType, const Profile& to,
              cmsUInt32Number toType, cmsUInt32Number intent, cmsUInt32Number flags)
        : transform_(from.get() && to.get()
                         ? cmsCreateTransform(from.get(), fromType, to.get(), toType, intent, flags)
                         : nullptr) {}
    ~Transform() {
        if (transform_ != nullptr) cmsDeleteTransform(transform_);
    }
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;
    cmsHTRANSFORM get() const { return transform_; }

private:
    cmsHTRANSFORM transform_;
};

// sRGB's tone curve, for grey pictures: IEC 61966-2-1's parametric curve.
cmsHPROFILE createSrgbGray() {
    // In the order LittleCMS expects for its type 4 curve: exponent, scale, offset, slope of the
    // straight part, and the input where the straight part ends. Inputs below 0.04045 are divided
    // by 12.92; the others follow the power curve.
    const cmsFloat64Number parameters[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, parameters);
    if (curve == nullptr) return nullptr;
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    // Freed whether or not the profile was made, as the profile holds its own copy of the curve.
    cmsFreeToneCurve(curve);
    return profile;
}

// Spaces without a case here, Lab among them, become `other`, which profileFits never accepts.
ProfileSpace spaceOf(cmsHPROFILE profile) {
    switch (cmsGetColorSpace(profile)) {
        case cmsSigGrayData: return ProfileSpace::gray;
        case cmsSigRgbData: return ProfileSpace::rgb;
        case cmsSigCmykData: return ProfileSpace::cmyk;
        default: return ProfileSpace::other;
    }
}

// A profile counts as sRGB when every colour of a grid comes back from it into sRGB
// within 1 level: converting then changes nothing a person could see, so kohost leaves
// the values as they are.
bool movesNoColor(const Profile& profile, ProfileSpace space) {
    // Expects gray or rgb, which profileFacts checks first. A gray profile is compared with the
    // gray sRGB curve, using one byte for each colour, not three.
    const bool gray = space == ProfileSpace::gray;
    const Profile srgb(gray ? createSrgbGray() : cmsCreate_sRGBProfile());
    const cmsUInt32Number type = gray ? TYPE_GRAY_8 : TYPE_RGB_8;
    const Transform transform(profile, type, srgb, type, INTENT_RELATIVE_COLORIMETRIC, 0);
    // Without a transform nothing is proved, so the profile does not count as sRGB.
    if (transform.get() == nullptr) return false;
    std::vector<std::uint8_t> colors;
    // The last step is 17 * 15 = 255, so both ends of the range are tested. RGB makes 18 * 18 * 18
    // = 5832 colours, gray only 18.
    constexpr int steps = 18;  // 0, 15, ... 255 on each axis
    for (int r = 0; r < steps; ++r) {
        for (int g = 0; g < (gray ? 1 : steps); ++g) {
            for (int b = 0; b < (gray ? 1 : steps); ++b) {
                colors.push_back(static_cast<std::uint8_t>(r * 15));
                if (gray) continue;
                colors.push_back(static_cast<std::uint8_t>(g * 15));
                colors.push_back(static_cast<std::uint8_t>(b * 15));
            }
        }
    }
    std::vector<std::uint8_t> converted(colors.size());
    // The count is in pixels, not bytes, hence the division by 3 for RGB.
    cmsDoTransform(transform.get(), colors.data(), converted.data(),
                   static_cast<cmsUInt32Number>(colors.size() / (gray ? 1 : 3)));
    for (std::size_t i = 0; i < colors.size(); ++i) {
        // Tested on each channel by itself: 120 coming back as 121 passes, as 122 it fails the
        // whole profile.
        if (std::abs(colors[i] - converted[i]) > 1) return false;
    }
    return true;
}

std::string nameOf(cmsHPROFILE profile) {
    char name[256] = {};
    if (cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", name, sizeof name) == 0 ||
        name[0] == '\0') {
        return "unnamed";
    }
    std::string text(name);
    // For a name of spaces only, find_last_not_of gives npos, and npos + 1 wraps to 0: the whole
    // text is erased and "unnamed" is returned below.
    text.erase(text.find_last_not_of(" ") + 1);  // some writers pad the description
    return text.empty() ? "unnamed" : text;
}

// Shared last step of the ICC and Lab conversions. It needs toChannels to be no more than the
// picture's channels, since rows are stored back over the same buffer. A null transform fails
// before any pixel is touched; on success the picture's channels, cmyk and profile describe the
// new pixels, while the lab flag is left to the caller.
bool transformPixels(Picture* picture, const Profile& from, cmsUInt32Number fromType,
                     const Profile& to, cmsUInt32Number toType, int toChannels, std::string* error,
                     cmsUInt32Number precision = 0) {
    const cmsUInt32Number intent = cmsGetHeaderRenderingIntent(from.get());
    // Four channels without cmyk mean RGB with alpha. LittleCMS leaves extra channels unwritten
    // unless told to copy them, so without the flag alpha would stay at the zeros of `row`.
    const cmsUInt32Number flags =
        (picture->channels == 4 && !picture->cmyk ? cmsFLAGS_COPY_ALPHA : 0) | precision;
    const Transform transform(from, fromType, to, toType, intent, flags);
    if (transform.get() == nullptr) {
        *error = "LittleCMS cannot convert from the picture's colour profile";
        return false;
    }
    // Row by row, in place through one row: a row's pixel count is an int, as LittleCMS
    // counts them, and a converted row is never longer than the rows it is stored over.
    const std::size_t fromRow = static_cast<std::size_t>(picture->width) * picture->channels;
    const std::size_t toRow = static_cast<std::size_t>(picture->width) * toChannels;
    std::vector<std::uint8_t> row(toRow);
    for (int y = 0; y < picture->height; ++y) {
        // Converted into `row` first, then stored. With 100 CMYK pixels to a row, row 1 is read
        // from bytes 400 to 799 and stored at 300 to 599, so row 2, from byte 800, is still whole
        // when its turn comes.
        cmsDoTransform(transform.get(), picture->pixels.data() + fromRow * y, row.data(),
                       static_cast<cmsUInt32Number>(picture->width));
        std::memcpy(picture->pixels.data() + toRow * y, row.data(), toRow);
    }
    picture->pixels.resize(toRow * static_cast<std::size_t>(picture->height));
    picture->channels = toChannels;
    picture->cmyk = false;
    // The old profile describes the values before conversion; left in place, it would be applied
    // to them again.
    picture->iccProfile.clear();
    return true;
}

// (255 - ink) scaled by the black that is left, rounded as 8-bit products are.
std::uint8_t inkFormula(unsigned ink, unsigned black) {
    // Computes left * (255 - ink) / 255 in whole numbers; adding 128 and the product's own high
    // byte replaces the division by 255. For ink 100 and black 55: left is 200, product 20128, the
    // scaled part 78, the result 122. Ink 0 gives `left` itself, and black 255 gives 0.
    const unsigned left = 255 - black;
    const unsigned product = ink * left + 128;
    return static_cast<std::uint8_t>(left - ((product + (product >> 8)) >> 8));
}

}  // namespace

ProfileFacts profileFacts(const std::vector<std::uint8_t>& bytes) {
    ProfileFacts facts;
    const Profile profile(bytes);
    // Bytes that do not open return the facts at their defaults, with no name looked up.
    if (profile.get() == nullptr) return facts;
    facts.space = spaceOf(profile.get());
    facts.name = nameOf(profile.get());
    // The space is tested first because movesNoColor feeds in gray or RGB bytes only.
    facts.srgb = (facts.space == ProfileSpace::rgb || facts.space == ProfileSpace::gray) &&
                 movesNoColor(profile, facts.space);
    return facts;
}

// Compares the profile's space with the pixels as they are now, so after an ink conversion an RGB
// profile is wanted, not a CMYK one.
bool profileFits(const ProfileFacts& facts, const Picture& picture) {
    if (picture.cmyk) return facts.space == ProfileSpace::cmyk;
    if (picture.channels == 1) return facts.space == ProfileSpace::gray;
    return facts.space == ProfileSpace::rgb;
}

// Ink must have been converted before: four channels are taken here as RGB with alpha. Gray stays
// gray, with one channel and the sRGB tone curve, and the channel count does not change.
bool convertToSrgb(Picture* picture, std::string* error) {
    const Profile from(picture->iccProfile);
    if (picture->channels == 1) {
        const Profile to(createSrgbGray());
        return transformPixels(picture, from, TYPE_GRAY_8, to, TYPE_GRAY_8, 1, error);
    }
    const Profile to(cmsCreate_sRGBProfile());
    const cmsUInt32Number type = picture->channels == 4 ? TYPE_RGBA_8 : TYPE_RGB_8;
    return transformPixels(picture, from, type, to, type, picture->channels, error);
}

bool labToSrgb(Picture* picture, std::string* error) {
    // The relative intent of a matrix profile maps the Lab white point onto sRGB's white.
    const Profile from(cmsCreateLab4Profile(nullptr));
    const Profile to(cmsCreate_sRGBProfile());
    // Unoptimised, so that black and white come out exact rather than interpolated.
    if (!transformPixels(picture, from, TYPE_Lab_8, to, TYPE_RGB_8, 3, error,
                         cmsFLAGS_NOOPTIMIZE)) {
        return false;
    }
    // Cleared only after success, so a failed conversion still leaves the picture marked as Lab.
    picture->lab = false;
    return true;
}

// Uses the embedded profile when it is a CMYK one, and otherwise plain arithmetic, which cannot
// fail. `how` receives the note's text, and is also set when the profile's conversion then fails,
// so it counts only when true is returned.
bool inkToRgb(Picture* picture, std::string* how, std::string* error) {
    if (!picture->iccProfile.empty()) {
        const ProfileFacts facts = profileFacts(picture->iccProfile);
        if (facts.space == ProfileSpace::cmyk) {
            const Profile from(picture->iccProfile);
            const Profile to(cmsCreate_sRGBProfile());
            *how = "CMYK converted to sRGB through its profile " + facts.name;
            return transformPixels(picture, from, TYPE_CMYK_8, to, TYPE_RGB_8, 3, error);
        }
    }
    // In place: each pixel's three bytes go where its four were, or before.
    std::vector<std::uint8_t>& pixels = picture->pixels;
    std::size_t to = 0;
    // Relies on the buffer holding whole four-byte pixels. The second pixel is read from bytes 4
    // to 7 and written to 3 to 5, so writing never reaches a pixel still to be read.
    for (std::size_t from = 0; from < pixels.size(); from += 4, to += 3) {
        const std::uint8_t ink[4] = {pixels[from], pixels[from + 1], pixels[from + 2],
                                     pixels[from + 3]};
        for (int c = 0; c < 3; ++c) pixels[to + c] = inkFormula(ink[c], ink[3]);
    }
    // `to` now stands at three bytes for each pixel: 8 bytes of ink leave 6 of RGB.
    pixels.resize(to);
    *how = picture->iccProfile.empty()
               ? "CMYK converted to RGB by the usual formula (the file has no profile)"
               : "CMYK converted to RGB by the usual formula (its profile is not a CMYK one)";
    picture->channels = 3;
    picture->cmyk = false;
    // Cleared after `how` is chosen, since that choice depends on whether there was a profile.
    picture->iccProfile.clear();
    return true;
}

}  // namespace kohost
