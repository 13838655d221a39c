// A picture that kohost holds in the reference host, released when it goes.
#pragma once

#include <kobmp/kobmp.hpp>

namespace kohost {

class HostImage {
public:
    HostImage();
    // An image that takes a picture's shape but never holds its pixels.
    struct WithoutPixels {};
    explicit HostImage(WithoutPixels);
    ~HostImage();
    HostImage(const HostImage&) = delete;
    HostImage& operator=(const HostImage&) = delete;
    koImage* get() const { return image_; }

private:
    koImage* image_;
};

}  // namespace kohost
