// SPDX-License-Identifier: MIT
// Writes a folder of generated pictures for kohost's tests: 24-bit BMP files of many
// sizes and colour counts, so that a batch meets every kind of file the module writes.
//   make_pictures FOLDER COUNT [SIZE]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/bmp_builder.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_pictures FOLDER COUNT [SIZE]\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const int count = std::atoi(argv[2]);
    const int size = argc > 3 ? std::atoi(argv[3]) : 64;
    std::filesystem::create_directories(folder);
    for (int n = 0; n < count; ++n) {
        const int width = size + n % 17;
        const int height = size / 2 + n % 11;
        // 2, 12, 200 or thousands of colours, in runs of varying length.
        const int colors = n % 4 == 0 ? 2 : n % 4 == 1 ? 12 : n % 4 == 2 ? 200 : 1 << 20;
        const int run = 1 + n % 9;
        std::vector<kobmp::test::Bytes> rows;
        for (int y = 0; y < height; ++y) {
            kobmp::test::Bytes row;
            for (int x = 0; x < width; ++x) {
                const int color = ((y * width + x) / run * 2654435761u) % colors;
                row.push_back(static_cast<std::uint8_t>(color));
                row.push_back(static_cast<std::uint8_t>(color >> 8));
                row.push_back(static_cast<std::uint8_t>(color * 7 >> 4));
            }
            rows.push_back(row);
        }
        const kobmp::test::Bytes file =
            kobmp::test::BmpBuilder(24, width, height).rows(rows).build();
        char name[32];
        std::snprintf(name, sizeof name, "picture-%04d.bmp", n);
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()),
                   static_cast<std::streamsize>(file.size()));
    }
    return 0;
}
