// SPDX-License-Identifier: MIT
// The image service (handle koImageService): create, size and release images.
#pragma once

#include <cstdint>
#include <string>

#include <kobmp/kobmp.hpp>
#include "refhost/host_image.h"
#include "refhost/host_state.h"
#include "refhost/image_formats.h"

namespace refhost::detail {

// The row and buffer sizes of a new pixel buffer.
struct ImageGeometry {
    std::int32_t bytesPerLine = 0;
    std::int32_t bufferSize = 0;
};

// Each fails with the calling thread's error set; `operation` names the service in it.
koImage* createImage(HostState& state, bool withoutPixels = false);
bool sizeImage(HostState& state, koImage* image, std::int32_t format, std::int32_t width,
               std::int32_t height);
bool releaseImage(HostState& state, koImage* image);

// The host's record of a live image, or null.
HostImage* liveImage(HostState& state, const koImage* image);
// Row and buffer sizes under the host's padding and byte limit.
bool imageGeometry(HostState& state, const PixelFormat& format, std::int32_t width,
                   std::int32_t height, ImageGeometry& geometry, const char* operation);
// A buffer of `bytes` bytes, poisoned if the host is told to; null (and no error) for 0
// bytes.
bool allocatePixels(HostState& state, std::int32_t bytes, std::uint8_t*& pixels,
                    const char* operation);
// Gives the image a new buffer and geometry and frees the one it had.
void installPixels(HostImage& image, std::int32_t format, std::int32_t width, std::int32_t height,
                   const ImageGeometry& geometry, std::uint8_t* pixels);

std::int32_t serveImageCreate(HostState& state, void* parameter, std::string& logText);
std::int32_t serveImageSize(HostState& state, void* parameter, std::string& logText);
std::int32_t serveImageRelease(HostState& state, void* parameter, std::string& logText);

}  // namespace refhost::detail
