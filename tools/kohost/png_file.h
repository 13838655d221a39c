// PNG pictures for people to look at and to convert from, through libpng where the
// build has it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kohost {

// 8-bit samples, rows top-down without padding: grey, RGB or RGBA.
struct Picture {
    int width = 0;
    int height = 0;
    int channels = 0;  // 1, 3 or 4
    std::vector<std::uint8_t> pixels;
};

bool pngSupported();
bool isPng(const std::vector<std::uint8_t>& bytes);
bool decodePng(const std::vector<std::uint8_t>& bytes, Picture* picture, std::string* error);
bool encodePng(const Picture& picture, std::vector<std::uint8_t>* bytes, std::string* error);

}  // namespace kohost
