// SPDX-License-Identifier: MIT
// The masks of a bit-field file (16 or 32 bits a pixel): where each channel lies in a
// pixel's word and how its value becomes 8 bits. Masks come from the file and are
// hostile: a zero mask, one wider than the pixel, overlapping or scattered bits are
// all told apart before anything is shifted by them.
#pragma once

#include <array>
#include <cstdint>

namespace kobmp {

// One channel: `bits` set bits from bit `shift` on; bits 0 means the file leaves the
// channel out (colour 0, alpha opaque).
struct ChannelMask {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
};

enum class MaskCheck { valid, overlapping, tooWide, scattered };

// Red, green, blue, alpha.
struct ChannelMasks {
    std::array<ChannelMask, 4> channel{};

    static ChannelMasks of(std::uint32_t red, std::uint32_t green, std::uint32_t blue,
                           std::uint32_t alpha);
    // Each mask one run of bits within the pixel's `depth` bits, no two sharing a bit.
    MaskCheck check(int depth) const;
    bool hasAlpha() const { return channel[3].bits > 0; }
};

// A channel's value to 8 bits: narrower values by bit replication (5-bit 31 gives 255),
// wider ones rounded.
std::uint8_t widenChannel(std::uint32_t value, int bits);

// The 8-bit value of every channel value of up to 8 bits, for the pixel loops.
using ChannelTable = std::array<std::uint8_t, 256>;
ChannelTable channelTable(int bits);

}  // namespace kobmp
