// SPDX-License-Identifier: MIT
#include "codec/channel_masks.h"

#include <bit>

namespace kobmp {
namespace {

// Turns a file's raw masks into shifts and widths, checks them, and scales channel values to 8
// bits. Building rejects nothing, and popcount counts scattered bits too, so shift and bits
// describe a channel only once check returns valid. A zero mask passes as an absent channel.
ChannelMask maskOf(std::uint32_t mask) {
    if (mask == 0) return {};
    return {mask, std::countr_zero(mask), std::popcount(mask)};
}

}  // namespace

ChannelMasks ChannelMasks::of(std::uint32_t red, std::uint32_t green, std::uint32_t blue,
                              std::uint32_t alpha) {
    ChannelMasks masks;
    masks.channel = {maskOf(red), maskOf(green), maskOf(blue), maskOf(alpha)};
    return masks;
}

MaskCheck ChannelMasks::check(int depth) const {
    // Shifting a 32-bit one by 32 is undefined, hence the separate case; depth 16 gives 0xFFFF.
    const std::uint32_t inPixel = depth >= 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << depth) - 1;
    std::uint32_t seen = 0;
    for (const ChannelMask& c : channel) {
        if ((c.mask & ~inPixel) != 0) return MaskCheck::tooWide;
        if ((c.mask & seen) != 0) return MaskCheck::overlapping;
        // One run: the mask shifted down to bit 0 is one less than a power of two.
        const std::uint32_t low = c.bits == 0 ? 0 : c.mask >> c.shift;
        // A low of 31 gives 31 & 32 = 0; a gapped 5 gives 5 & 6 = 4.
        if ((low & (low + 1)) != 0) return MaskCheck::scattered;
        seen |= c.mask;
    }
    return MaskCheck::valid;
}

std::uint8_t widenChannel(std::uint32_t value, int bits) {
    if (bits <= 0) return 0;
    if (bits > 8) {
        const std::uint64_t maximum = (std::uint64_t{1} << bits) - 1;
        // Half the maximum rounds to nearest: 10-bit 512 becomes 131071 / 1023 = 128.
        return static_cast<std::uint8_t>((std::uint64_t{value} * 255 + maximum / 2) / maximum);
    }
    // The value's bits repeated from the top down until the 8 bits are full.
    unsigned widened = 0;
    for (int filled = 0; filled < 8; filled += bits) {
        const int shift = 8 - bits - filled;
        // For 5-bit 17, 17 << 3 is 136 and 17 >> 2 adds 4: 140.
        widened |= shift >= 0 ? value << shift : value >> -shift;
    }
    return static_cast<std::uint8_t>(widened);
}

ChannelTable channelTable(int bits) {
    ChannelTable table{};
    // Wider channels would overrun the 256 entries, so their table stays zero.
    if (bits <= 0 || bits > 8) return table;
    for (std::uint32_t value = 0; value < (std::uint32_t{1} << bits); ++value) {
        table[value] = widenChannel(value, bits);
    }
    return table;
}

}  // namespace kobmp
