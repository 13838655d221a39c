// SPDX-License-Identifier: MIT
// An image that kohost has the reference host create and owns: released when it goes
// out of scope.
#pragma once

#include <kobmp/kobmp.hpp>

namespace kohost {

class ScopedImage {
public:
    ScopedImage();
    // An image that takes a picture's shape but never holds its pixels.
    struct WithoutPixels {};
    explicit ScopedImage(WithoutPixels);
    ~ScopedImage();
    ScopedImage(const ScopedImage&) = delete;
    ScopedImage& operator=(const ScopedImage&) = delete;
    koImage* get() const { return image_; }

private:
    koImage* image_;
};

}  // namespace kohost
