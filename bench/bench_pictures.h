// SPDX-License-Identifier: MIT
// The pictures the benchmarks load and save, the same in every run: a photo, dithered
// few-colour pictures and a desktop screenshot.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "bench/bench_host.h"
#include "codec/image.h"

namespace kobench {

using Bytes = std::vector<std::uint8_t>;

// A fixed pseudo-random sequence.
class Noise {
public:
    explicit Noise(std::uint32_t seed = 12345) : state_(seed) {}
    std::uint32_t next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 16;
    }

private:
    std::uint32_t state_;
};

inline Bytes noiseBytes(std::size_t count, std::uint32_t seed) {
    Bytes bytes(count);
    for (auto& byte : bytes) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(seed >> 24);
    }
    return bytes;
}

struct Picture {
    Bytes pixels;
    koImage image{};
};

using Painter = std::function<void(std::int32_t x, std::int32_t y, std::uint8_t* pixel)>;

inline Picture paint(std::int32_t format, int pixelSize, const Painter& painter) {
    Picture picture;
    picture.pixels.resize(static_cast<std::size_t>(pixelCount) * pixelSize);
    picture.image.pixels = picture.pixels.data();
    picture.image.bufferSize = static_cast<std::int32_t>(picture.pixels.size());
    picture.image.format = format;
    picture.image.width = side;
    picture.image.height = side;
    picture.image.bytesPerLine = side * pixelSize;
    for (std::int32_t y = 0; y < side; ++y) {
        for (std::int32_t x = 0; x < side; ++x) {
            painter(x, y, &picture.pixels[(static_cast<std::size_t>(y) * side + x) * pixelSize]);
        }
    }
    return picture;
}

// Smooth gradients with sensor noise: thousands of colours.
inline Picture photo(std::int32_t format, int pixelSize) {
    Noise noise;
    return paint(format, pixelSize, [&](std::int32_t x, std::int32_t y, std::uint8_t* pixel) {
        pixel[0] = static_cast<std::uint8_t>((x >> 4) + (noise.next() & 7));
        pixel[1] = static_cast<std::uint8_t>((y >> 4) + (noise.next() & 7));
        pixel[2] = static_cast<std::uint8_t>(((x + y) >> 5) + (noise.next() & 7));
        if (pixelSize == 4) pixel[3] = static_cast<std::uint8_t>(255 - (y >> 6));
    });
}

// A dithered picture of a fixed palette: neighbours differ often, as in a picture
// reduced to few colours.
inline Picture dithered(int colors) {
    Noise noise;
    Bytes palette(static_cast<std::size_t>(colors) * 3);
    for (auto& channel : palette) channel = static_cast<std::uint8_t>(noise.next());
    return paint(PF_BGR24, 3, [&](std::int32_t x, std::int32_t y, std::uint8_t* pixel) {
        const auto index =
            static_cast<std::size_t>(((x >> 5) + (y >> 5) * 3 + (noise.next() & 3)) % colors);
        std::memcpy(pixel, &palette[index * 3], 3);
    });
}

// Windows on a desktop: a title bar and a body of flat colour each, with lines of text
// in the upper half of the body; a few colours, long runs, busy only inside the words.
inline Picture screenshot(int colors) {
    Noise noise;
    Bytes palette(static_cast<std::size_t>(colors) * 3);
    for (auto& channel : palette) channel = static_cast<std::uint8_t>(noise.next());
    const auto colorAt = [colors](std::int32_t x, std::int32_t y) {
        constexpr int desktop = 1, text = 0;
        const std::int32_t cellX = x & 511, cellY = y & 511;
        if (cellX < 32 || cellY < 32) return desktop;
        const int window = (((x >> 9) + (y >> 9) * 8) % (colors - 2)) + 2;
        if (cellY < 56) return window == colors - 1 ? 2 : window + 1;  // title bar
        const std::int32_t line = (cellY - 64) % 20;
        const std::int32_t word = (cellX - 48) % 72;
        const bool inText = cellY >= 64 && cellY < 300 && line < 10 && cellX >= 48 && word < 56;
        const bool stroke = word % 7 < 2 || line == 0 || line == 9;
        return inText && stroke ? text : window;
    };
    return paint(PF_BGR24, 3, [&](std::int32_t x, std::int32_t y, std::uint8_t* pixel) {
        std::memcpy(pixel, &palette[static_cast<std::size_t>(colorAt(x, y)) * 3], 3);
    });
}

}  // namespace kobench
