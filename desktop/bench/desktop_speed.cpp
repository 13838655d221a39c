// SPDX-License-Identifier: MIT
// kobmp-desktop-speed: the time GDK-Pixbuf and Qt take to load BMP files of each kind,
// with whichever BMP loader the process is given (speed_table.sh alternates ours and
// theirs in one run).
//   kobmp-desktop-speed write DIR          writes the case files, 2048 x 1536 pixels each
//   kobmp-desktop-speed gdk|qt|qt-drawable DIR REPS
//                                          prints "case milliseconds" (median of REPS)
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <string>
#include <vector>

#include "tests/support/bmp_builder.h"

namespace {

using kobmp::test::BmpBuilder;
using kobmp::test::Bytes;
using kobmp::test::PaletteColor;

constexpr int width = 2048;
constexpr int height = 1536;
// Places in a BMP file (the codec's layout is not this tool's to include).
constexpr int heightField = 22;
constexpr int masksAfterHeaders = 14 + 40;  // inside a 124-byte header
constexpr int bitFields = 3;                // the compression

// A picture with smooth areas and edges, as photos and screenshots have: the value at
// (x, y), 0 to 255.
std::uint8_t shade(int x, int y, int channel) {
    return static_cast<std::uint8_t>((x / 7 + y / 5 + channel * 60 + ((x / 64 + y / 48) % 3) * 40) &
                                     0xFF);
}

std::vector<PaletteColor> palette(int count) {
    std::vector<PaletteColor> entries;
    for (int i = 0; i < count; ++i) {
        const int value = i * 255 / std::max(count - 1, 1);
        entries.push_back({static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(255 - value),
                           static_cast<std::uint8_t>(value / 2), 0});
    }
    return entries;
}

// Rows of direct colour; 16-bit pixels are 5-5-5, or 5-6-5 with `sixGreenBits`.
std::vector<Bytes> directRows(int depth, bool sixGreenBits = false) {
    std::vector<Bytes> rows(height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (depth == 16) {
                const int pixel = sixGreenBits
                                      ? (shade(x, y, 0) >> 3) << 11 | (shade(x, y, 1) >> 2) << 5 |
                                            shade(x, y, 2) >> 3
                                      : (shade(x, y, 0) >> 3) << 10 | (shade(x, y, 1) >> 3) << 5 |
                                            shade(x, y, 2) >> 3;
                rows[y].insert(rows[y].end(), {static_cast<std::uint8_t>(pixel),
                                               static_cast<std::uint8_t>(pixel >> 8)});
            } else {
                for (int c = 0; c < depth / 8; ++c)
                    rows[y].push_back(c == 3 ? 255 : shade(x, y, c));
            }
        }
    }
    return rows;
}

Bytes direct(int depth) { return BmpBuilder(depth, width, height).rows(directRows(depth)).build(); }

// Bit fields in a 124-byte header, as files with a 5-6-5 or an alpha mask have them.
Bytes masked(int depth) {
    const bool sixGreenBits = depth == 16;
    const std::uint32_t masks[4] = {
        sixGreenBits ? 0xF800u : 0x00FF0000u, sixGreenBits ? 0x07E0u : 0x0000FF00u,
        sixGreenBits ? 0x001Fu : 0x000000FFu, sixGreenBits ? 0u : 0xFF000000u};
    BmpBuilder file(depth, width, height);
    file.infoSize(124).compression(bitFields);
    for (int i = 0; i < 4; ++i) file.field32(masksAfterHeaders + 4 * i, masks[i]);
    return file.rows(directRows(depth, sixGreenBits)).build();
}

// Rows stored from the top: a negative height.
Bytes topDown(int depth) {
    return BmpBuilder(depth, width, height)
        .rows(directRows(depth))
        .field32(heightField, static_cast<std::uint32_t>(-height))
        .build();
}

Bytes indexed(int depth) {
    const int colors = 1 << depth;
    std::vector<Bytes> rows(height);
    for (int y = 0; y < height; ++y) {
        int bits = 0, filled = 0;
        for (int x = 0; x < width; ++x) {
            bits = bits << depth | (shade(x, y, 0) * colors / 256);
            filled += depth;
            if (filled == 8) {
                rows[y].push_back(static_cast<std::uint8_t>(bits));
                bits = filled = 0;
            }
        }
    }
    return BmpBuilder(depth, width, height).palette(palette(colors)).rows(rows).build();
}

// Runs of 1 to 40 pixels, as in a screenshot; RLE4 runs alternate two colours.
Bytes runLength(int depth) {
    Bytes stream;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width;) {
            const int run = std::min(1 + (x * 7 + y * 3) % 40, width - x);
            const int index = shade(x, y, 0) * (1 << depth) / 256;
            stream.push_back(static_cast<std::uint8_t>(run));
            stream.push_back(
                static_cast<std::uint8_t>(depth == 4 ? (index << 4 | (15 - index)) : index));
            x += run;
        }
        stream.insert(stream.end(), {0, 0});
    }
    stream.insert(stream.end(), {0, 1});
    return BmpBuilder(depth, width, height)
        .compression(depth == 8 ? 1 : 2)
        .palette(palette(1 << depth))
        .pixelData(stream)
        .build();
}

struct Case {
    const char* name;
    Bytes (*make)(int);
    int depth;
};
const Case cases[] = {{"24-bit", direct, 24},          {"32-bit", direct, 32},
                      {"16-bit", direct, 16},          {"8-bit", indexed, 8},
                      {"4-bit", indexed, 4},           {"1-bit", indexed, 1},
                      {"RLE8", runLength, 8},          {"RLE4", runLength, 4},
                      {"16-bit 5-6-5", masked, 16},    {"32-bit with masks", masked, 32},
                      {"24-bit top-down", topDown, 24}};

std::string fileOf(const std::string& folder, const Case& c) {
    return folder + "/" + c.name + ".bmp";
}

bool loadWithGdk(const std::string& file) {
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(file.c_str(), &error);
    if (pixbuf == nullptr) {
        std::fprintf(stderr, "%s: %s\n", file.c_str(), error->message);
        g_error_free(error);
        return false;
    }
    g_object_unref(pixbuf);
    return true;
}

// `drawable`: converted to the format Qt paints from, as a viewer does before showing it
// (Qt's own handler keeps a palette file's indices; ours gives its colours).
bool loadWithQt(const std::string& file, bool drawable) {
    QImageReader reader(QString::fromStdString(file));
    QImage image = reader.read();
    if (image.isNull())
        std::fprintf(stderr, "%s: %s\n", file.c_str(), qPrintable(reader.errorString()));
    if (drawable) image.convertTo(QImage::Format_RGB32);
    return !image.isNull();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc >= 3 ? argv[1] : "";
    if (mode == "write") {
        for (const Case& c : cases) {
            const Bytes file = c.make(c.depth);
            std::ofstream(fileOf(argv[2], c), std::ios::binary)
                .write(reinterpret_cast<const char*>(file.data()),
                       static_cast<std::streamsize>(file.size()));
        }
        return 0;
    }
    if ((mode != "gdk" && mode != "qt" && mode != "qt-drawable") || argc != 4) {
        std::fprintf(stderr,
                     "usage: kobmp-desktop-speed write DIR | gdk|qt|qt-drawable DIR REPS\n");
        return 2;
    }
    const int reps = std::max(1, std::atoi(argv[3]));
    for (const Case& c : cases) {
        const std::string file = fileOf(argv[2], c);
        std::vector<double> times;
        for (int i = 0; i <= reps; ++i) {  // the first run warms the caches
            const auto start = std::chrono::steady_clock::now();
            if (!(mode == "gdk" ? loadWithGdk(file) : loadWithQt(file, mode == "qt-drawable")))
                return 1;
            const std::chrono::duration<double, std::milli> took =
                std::chrono::steady_clock::now() - start;
            if (i > 0) times.push_back(took.count());
        }
        std::nth_element(times.begin(), times.begin() + reps / 2, times.end());
        std::printf("%s %.3f\n", c.name, times[reps / 2]);
    }
    return 0;
}
