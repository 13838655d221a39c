// SPDX-License-Identifier: MIT
// kohost's limit on the pixels of one picture, so that a small file that claims a huge
// picture is refused before anything is allocated for it. The reference host's image
// service enforces it on every picture the module loads; readers of other formats check
// a picture's dimensions against it before they allocate.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kohost {

// 2^31 / 12 pixels: a picture in 4-byte pixels with its encoded copy stays below 2 GiB.
inline constexpr std::uint64_t defaultImageLimit = 178956970;

// The value of --max-pixels: a decimal count, 0 for no limit.
std::optional<std::uint64_t> parseImageLimit(const std::string& text);

// Makes `pixels` the host's limit (0: none), with the host's own byte limit out of its way.
void applyImageLimit(std::uint64_t pixels);

// True when a picture of this size is within the limit; otherwise false with a message
// that says how to allow it.
bool pictureWithinLimit(std::uint64_t width, std::uint64_t height, std::string* error);

class Session;
struct BmpInspection;

// Why the module did not load this BMP file: the error that stands, and how to allow
// more when the host refused the picture for the size that inspect read.
std::string bmpRefusal(const Session& session, const BmpInspection& inspection);

}  // namespace kohost
