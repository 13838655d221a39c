// SPDX-License-Identifier: MIT
#include "tools/kohost/session/scoped_image.h"

#include <kobmp/refhost.h>

namespace kohost {

// Ties a host image to a scope: either constructor has the host create it, and the destructor
// releases it unless null.
ScopedImage::ScopedImage() : image_(refhost::Host::instance().createImage()) {}

ScopedImage::ScopedImage(WithoutPixels)
    : image_(refhost::Host::instance().createImageWithoutPixels()) {}

ScopedImage::~ScopedImage() {
    if (image_ != nullptr) refhost::Host::instance().releaseImage(image_);
}

}  // namespace kohost
