/*
 * Each constructor has the reference host create an image, and the destructor releases it unless
 * the host returned null.
 */
#include "tools/kohost/session/host_image.h"

#include <kobmp/refhost.h>

namespace kohost {

HostImage::HostImage() : image_(refhost::Host::instance().createImage()) {}

HostImage::HostImage(WithoutPixels)
    : image_(refhost::Host::instance().createImageWithoutPixels()) {}

HostImage::~HostImage() {
    if (image_ != nullptr) refhost::Host::instance().releaseImage(image_);
}

}  // namespace kohost
