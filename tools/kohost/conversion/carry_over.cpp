// SPDX-License-Identifier: MIT
#include "tools/kohost/conversion/carry_over.h"

#include "tools/kohost/conversion/colour_profile.h"
#include "tools/kohost/conversion/orientation.h"

namespace kohost {
namespace {

// Settles the picture's orientation and notes the outcome. An orientation of 1 needs no turning
// and adds no note; otherwise exactly one of the three branches runs.
void orient(Picture* picture, PictureType output, const CarryOptions& options,
            std::vector<std::string>* notes) {
    if (picture->orientation == 1) return;
    // Built before the branches, because the BMP one resets the orientation to 1: a stored 6 must
    // still read "orientation 6" in the note.
    const std::string stated =
        picture->orientationSource + " orientation " + std::to_string(picture->orientation);
    if (!options.keepOrientation) {
        turnUpright(picture);
        notes->push_back("turned upright: " + stated);
    } else if (output == PictureType::bmp) {
        picture->orientation = 1;
        notes->push_back("stored pixels kept; " + stated + " left out, as a BMP has no such tag");
    } else {
        notes->push_back("stored pixels kept with their " + stated);
    }
}

// Decides whether the profile is kept, dropped or applied; the order of the tests matters. A
// dropped profile still counts as success, so false comes only from a failed convertToSrgb.
bool color(Picture* picture, PictureType output, const CarryOptions& options,
           std::vector<std::string>* notes, std::string* error) {
    if (picture->iccProfile.empty()) return true;
    const ProfileFacts facts = profileFacts(picture->iccProfile);
    if (facts.space == ProfileSpace::unreadable) {
        picture->iccProfile.clear();
        notes->push_back("its colour profile cannot be read: left out, values kept");
        return true;
    }
    if (!profileFits(facts, *picture)) {
        picture->iccProfile.clear();
        notes->push_back("its colour profile " + facts.name +
                         " does not fit the picture's colours: left out, values kept");
        return true;
    }
    if (output != PictureType::bmp) return true;  // carried over unchanged
    // Values that already behave as sRGB need no conversion, so the profile goes without a note.
    if (facts.srgb) {
        picture->iccProfile.clear();
        return true;
    }
    if (options.keepValues) {
        picture->iccProfile.clear();
        notes->push_back("stored values kept; colour profile " + facts.name + " left out");
        return true;
    }
    if (!convertToSrgb(picture, error)) return false;
    notes->push_back("colours converted from " + facts.name + " to sRGB");
    return true;
}

}  // namespace

// Ink and Lab come first: both conversions clear the profile, so color() then finds none and
// cannot apply it a second time. On false the picture and notes may already be partly changed.
bool carryOver(Picture* picture, PictureType output, const CarryOptions& options,
               std::vector<std::string>* notes, std::string* error) {
    if (picture->cmyk) {
        std::string how;
        if (!inkToRgb(picture, &how, error)) return false;
        notes->push_back(how);
    }
    if (picture->lab) {
        if (!labToSrgb(picture, error)) return false;
        notes->push_back("CIE Lab converted to sRGB");
    }
    orient(picture, output, options, notes);
    if (!color(picture, output, options, notes, error)) return false;
    if (picture->frameCount > 1) {
        // Frames are stored from 0 and told from 1: frame 0 of 3 reads "frame 1 of 3".
        notes->push_back("frame " + std::to_string(picture->frame + 1) + " of " +
                         std::to_string(picture->frameCount));
    }
    return true;
}

}  // namespace kohost
