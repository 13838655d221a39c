// SPDX-License-Identifier: MIT
// Pictures of the other types in memory and host images, one into the other, with
// their resolution.
#pragma once

#include <string>

#include "tools/kohost/formats/picture_file.h"
#include "tools/kohost/session/scoped_image.h"
#include "tools/kohost/session/session.h"

namespace kohost {

// Any host format: the five byte formats directly, the host's own (none of which has
// alpha) into grey or RGB through its conversion service.
bool pictureFromImage(const Session& session, koImage* image, Picture* picture, std::string* error);

// An RGBA picture into RGB, for alpha that is not there.
void dropAlpha(Picture* picture);

// A grey, RGB or RGBA picture as an image of PF_GRAY8, PF_RGB24 or PF_RGBA32 that shows
// its pixels where they are, for the module to save without a second copy of them. No
// host image: only for requests that read the pixels of an image, while the picture
// lives unchanged.
koImage imageView(Picture& picture);

}  // namespace kohost
