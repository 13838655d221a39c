// SPDX-License-Identifier: MIT
// Byte shuffles of the direct decoders, in a file of their own (row_shuffles_ssse3.cpp)
// beside the plain pixel loops: SSSE3 where the processor has it, checked when the
// module runs, and nothing elsewhere. Each converts the row's first pixels and returns
// how many it did; the rest are the caller's.
#pragma once

#include <cstdint>

#include "codec/pixel_layout.h"

namespace kobmp {

// Red and blue change places: the file's blue-green-red order to the host's
// red-green-blue, for pixels of `bytes` (3 or 4; alpha kept) bytes.
std::int32_t swapRedBlue(int bytes, std::uint8_t* out, const std::uint8_t* in,
                         std::int32_t width) noexcept;

// 5-5-5 words to pixels of a colour layout (RgbLayout, BgrLayout, RgbaLayout or
// BgraLayout), each channel times 8.
template <class Layout>
std::int32_t expandWords(std::uint8_t* out, const std::uint8_t* in, std::int32_t width) noexcept;

extern template std::int32_t expandWords<RgbLayout>(std::uint8_t*, const std::uint8_t*,
                                                    std::int32_t) noexcept;
extern template std::int32_t expandWords<BgrLayout>(std::uint8_t*, const std::uint8_t*,
                                                    std::int32_t) noexcept;
extern template std::int32_t expandWords<RgbaLayout>(std::uint8_t*, const std::uint8_t*,
                                                     std::int32_t) noexcept;
extern template std::int32_t expandWords<BgraLayout>(std::uint8_t*, const std::uint8_t*,
                                                     std::int32_t) noexcept;

// 5-5-5 (greenBits 5) or 5-6-5 (greenBits 6) words to pixels of a colour layout, each
// channel widened by bit replication (the load of every kind).
template <class Layout>
std::int32_t replicateWords(int greenBits, std::uint8_t* out, const std::uint8_t* in,
                            std::int32_t width) noexcept;

extern template std::int32_t replicateWords<RgbLayout>(int, std::uint8_t*, const std::uint8_t*,
                                                       std::int32_t) noexcept;
extern template std::int32_t replicateWords<BgrLayout>(int, std::uint8_t*, const std::uint8_t*,
                                                       std::int32_t) noexcept;
extern template std::int32_t replicateWords<RgbaLayout>(int, std::uint8_t*, const std::uint8_t*,
                                                        std::int32_t) noexcept;
extern template std::int32_t replicateWords<BgraLayout>(int, std::uint8_t*, const std::uint8_t*,
                                                        std::int32_t) noexcept;

}  // namespace kobmp
