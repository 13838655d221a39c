// SPDX-License-Identifier: MIT
#include "tools/kohost/formats/read_bounds.h"

#include <algorithm>

#include "tools/kohost/formats/thousands.h"
#include "tools/kohost/limits/image_limit.h"
#include "tools/kohost/limits/memory_budget.h"

namespace kohost {
namespace {

thread_local ReadBounds* active = nullptr;

// A picture in hand is charged three times at four bytes a pixel: the decoded rows, the
// host's image and the encoded file, each at most that large.
constexpr std::uint64_t pictureCopies = 3;
constexpr std::uint64_t heldBytesPerPixel = 4;

std::string size(std::uint64_t width, std::uint64_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

}  // namespace

ReadBounds::ReadBounds(Reservation* memory) : memory_(memory), outer_(active) { active = this; }

ReadBounds::~ReadBounds() {
    if (memory_ != nullptr) memory_->shrink(bufferCharge_);
    active = outer_;
}

ReadBounds* ReadBounds::current() { return active; }

bool ReadBounds::admitPicture(std::uint64_t width, std::uint64_t height, std::string* error) {
    if (width == 0 || height == 0) {
        *error = "the picture is empty (" + size(width, height) + ")";
        return false;
    }
    if (!pictureWithinLimit(width, height, error)) return false;
    // Each factor is checked below 2^31 first, so the product cannot wrap.
    if (width > INT32_MAX || height > INT32_MAX ||
        width * height > static_cast<std::uint64_t>(INT32_MAX) / 4) {
        *error = size(width, height) + " pixels are more than a host image holds (2 GiB)";
        return false;
    }
    if (!sized_) {
        sized_ = true;
        width_ = width;
        height_ = height;
    }
    // A reader that reports a size twice (a stated size, then the decoder's; a screen,
    // then a frame on it) is charged for the larger.
    const std::uint64_t charge = pictureCopies * heldBytesPerPixel * width * height;
    if (memory_ != nullptr && charge > pictureCharge_) memory_->grow(charge - pictureCharge_);
    pictureCharge_ = std::max(pictureCharge_, charge);
    return true;
}

bool ReadBounds::admitBuffer(std::uint64_t bytes, const std::string& what, std::string* error,
                             std::uint64_t* held) {
    // Below 2^29 pixels once admitted, so the product cannot wrap.
    const std::uint64_t pixels = width_ * height_;
    const std::uint64_t allowed = std::max(pixels * bufferBytesPerPixel, smallPictureBuffer);
    if (bytes > allowed) {
        *error = what + " are out of proportion to its picture of " + size(width_, height_) +
                 " pixels: " + withThousands(bytes) + " bytes, where kohost allows " +
                 withThousands(allowed);
        return false;
    }
    const std::uint64_t already = held != nullptr ? *held : 0;
    if (bytes <= already) return true;
    if (memory_ != nullptr) memory_->grow(bytes - already);
    bufferCharge_ += bytes - already;
    if (held != nullptr) *held = bytes;
    return true;
}

bool ReadBounds::admitData(std::uint64_t dataBytes, std::uint64_t mostPerByte,
                           std::uint64_t neededBytes, std::string* error) const {
    // Rounded up without a sum that could wrap.
    const std::uint64_t least =
        neededBytes / mostPerByte + (neededBytes % mostPerByte != 0 ? 1 : 0);
    if (dataBytes >= least) return true;
    *error = "too little data for its picture of " + size(width_, height_) +
             " pixels: it needs at least " + withThousands(least) +
             " bytes of compressed data, and the file has " + withThousands(dataBytes);
    return false;
}

}  // namespace kohost
