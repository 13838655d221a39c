// SPDX-License-Identifier: MIT
// The new paths of the load of every kind beside their classic neighbours, timed by a
// plain clock on the same kind of picture and interleaved round by round, so that both
// meet the machine in the same state:
//   16-bit 5-6-5 masks beside 16-bit 5-5-5 (both widened by replication): within 10%
//   a top-down 24-bit file beside the same rows bottom-up: within 5%
//   32-bit masks in the order blue, green, red, alpha beside a 32-bit file without
//   masks through the classic load: within 5%
// and, without a goal, 16-bit 5-5-5 through both loads (replication against x8).
//
//   kinds_bench [ROUNDS]    (15 unless given; each round times both of a pair once)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <kobmp/kobmp.hpp>
#include "bench/bench_host.h"
#include "codec/bmp_layout.h"

namespace {

using namespace kobench;
using Bytes = std::vector<std::uint8_t>;
namespace bmp = kobmp::bmp;

constexpr std::int32_t benchSide = 2048;

struct Layout {
    int depth;
    std::uint32_t headerSize;  // 40 or 124 (masks inside)
    std::int32_t compression;
    std::uint32_t masks[4];
    bool topDown;
};

// A picture of benchSide x benchSide with pixel bytes of a fixed pseudo-random pattern.
Bytes makeFile(const Layout& layout) {
    const std::int64_t rowBytes = bmp::rowSize(layout.depth, benchSide);
    const std::int64_t offset = bmp::fileHeaderSize + layout.headerSize;
    Bytes file(static_cast<std::size_t>(offset + rowBytes * benchSide), 0);
    bmp::store16(&file[bmp::bfType], bmp::fileType);
    bmp::store32(&file[bmp::bfSize], static_cast<std::uint32_t>(file.size()));
    bmp::store32(&file[bmp::bfOffBits], static_cast<std::uint32_t>(offset));
    bmp::store32(&file[bmp::biSize], layout.headerSize);
    bmp::storeSigned32(&file[bmp::biWidth], benchSide);
    bmp::storeSigned32(&file[bmp::biHeight], layout.topDown ? -benchSide : benchSide);
    bmp::store16(&file[bmp::biPlanes], 1);
    bmp::store16(&file[bmp::biBitCount], static_cast<std::uint16_t>(layout.depth));
    bmp::storeSigned32(&file[bmp::biCompression], layout.compression);
    if (layout.headerSize > bmp::infoHeaderSize) {
        for (int i = 0; i < 4; ++i) bmp::store32(&file[54 + 4 * i], layout.masks[i]);
    }
    std::uint32_t state = 12345;
    for (std::size_t i = static_cast<std::size_t>(offset); i < file.size(); ++i) {
        state = state * 1103515245u + 12345u;
        file[i] = static_cast<std::uint8_t>(state >> 16);
    }
    return file;
}

struct Path {
    const char* name;
    Layout layout;
    std::uint32_t request;
};

struct Pair {
    Path path;
    Path neighbour;
    double goal;  // the largest ratio of the path's time to its neighbour's; 0: none
};

const Pair pairs[] = {
    {{"16-bit 5-6-5 masks", {16, 124, 3, {0xF800, 0x07E0, 0x001F, 0}, false}, kofn::bmpLoadAny},
     {"16-bit 5-5-5", {16, 40, 0, {}, false}, kofn::bmpLoadAny},
     1.10},
    {{"24-bit top-down", {24, 40, 0, {}, true}, kofn::bmpLoadAny},
     {"24-bit bottom-up", {24, 40, 0, {}, false}, kofn::bmpLoadAny},
     1.05},
    // Not a goal of the issue's, shown for what replication costs beside the classic x8.
    {{"16-bit 5-5-5 any kind", {16, 40, 0, {}, false}, kofn::bmpLoadAny},
     {"16-bit 5-5-5 classic", {16, 40, 0, {}, false}, kofn::bmpLoad},
     0},
    {{"32-bit masks BGRA",
      {32, 124, 3, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, false},
      kofn::bmpLoadAny},
     {"32-bit classic", {32, 40, 0, {}, false}, kofn::bmpLoad},
     1.05},
};

double timeLoad(const Bytes& file, std::uint32_t request, BenchImage& image) {
    koLoadRequest load{image.get(), file.data(), static_cast<std::int32_t>(file.size()), 0};
    const auto start = std::chrono::steady_clock::now();
    const std::int32_t result = callModule(request, &load);
    const auto end = std::chrono::steady_clock::now();
    if (result == 0) {
        std::fprintf(stderr, "kinds_bench: a load was refused\n");
        std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(end - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    if (!installHost()) return 1;
    std::printf("%s\n%d x %d pixels, natural format, kept picture, median of %d rounds\n\n",
                hostDescription().c_str(), benchSide, benchSide, rounds);
    std::printf("%-22s %10s   %-22s %10s %8s %6s\n", "path", "ms", "neighbour", "ms", "ratio",
                "goal");
    bool allMet = true;
    for (const Pair& pair : pairs) {
        const Bytes path = makeFile(pair.path.layout);
        const Bytes neighbour = makeFile(pair.neighbour.layout);
        BenchImage pathImage;
        BenchImage neighbourImage;
        timeLoad(path, pair.path.request, pathImage);  // warm-up: buffers sized once
        timeLoad(neighbour, pair.neighbour.request, neighbourImage);
        std::vector<double> pathTimes;
        std::vector<double> neighbourTimes;
        for (int round = 0; round < rounds; ++round) {
            pathTimes.push_back(timeLoad(path, pair.path.request, pathImage));
            neighbourTimes.push_back(timeLoad(neighbour, pair.neighbour.request, neighbourImage));
        }
        const double pathMs = median(pathTimes);
        const double neighbourMs = median(neighbourTimes);
        const double ratio = pathMs / neighbourMs;
        const bool met = pair.goal == 0 || ratio <= pair.goal;
        allMet = allMet && met;
        std::printf("%-22s %10.3f   %-22s %10.3f %8.3f %6.2f %s\n", pair.path.name, pathMs,
                    pair.neighbour.name, neighbourMs, ratio, pair.goal, met ? "" : "missed");
    }
    return allMet ? 0 : 2;
}
