// Loading speed: 4096 x 4096 pictures held in memory, loaded through readBmp, against a
// plain memcpy of the same output bytes measured in the same run. Every case runs twice:
// into a kept image, which a host loading into an existing picture of the same size has,
// and into a fresh one, whose new pages a host loading a new picture pays for.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_host.h"
#include "bench/bench_pictures.h"
#include "codec/bmp_layout.h"
#include "codec/bmp_reader.h"
#include "codec/bmp_writer.h"
#include "codec/pixel_layout.h"
#include "host/host_codes.h"
#include "refhost/ref_host.h"

namespace {

using kobench::Bytes;
using kobench::pixelCount;
using kobench::side;
namespace bmp = kobmp::bmp;

// ---------------------------------------------------------------------------------------
// Files.

Bytes bmpFile(int depth, std::int32_t compression, const Bytes& palette, const Bytes& pixels) {
    const auto offset = static_cast<std::uint32_t>(bmp::headersSize + palette.size());
    Bytes file(offset, 0);
    file.insert(file.end(), pixels.begin(), pixels.end());
    bmp::store16(&file[bmp::bfType], bmp::fileType);
    bmp::store32(&file[bmp::bfSize], static_cast<std::uint32_t>(file.size()));
    bmp::store32(&file[bmp::bfOffBits], offset);
    bmp::store32(&file[bmp::biSize], bmp::infoHeaderSize);
    bmp::store32(&file[bmp::biWidth], side);
    bmp::store32(&file[bmp::biHeight], side);
    bmp::store16(&file[bmp::biPlanes], 1);
    bmp::store16(&file[bmp::biBitCount], static_cast<std::uint16_t>(depth));
    bmp::store32(&file[bmp::biCompression], static_cast<std::uint32_t>(compression));
    bmp::store32(&file[bmp::biSizeImage], static_cast<std::uint32_t>(pixels.size()));
    bmp::store32(&file[bmp::biClrUsed],
                 static_cast<std::uint32_t>(palette.size() / bmp::paletteEntrySize));
    std::memcpy(&file[bmp::headersSize], palette.data(), palette.size());
    return file;
}

// Every entry a colour (never grey), reserved bytes 255.
Bytes colourPalette(int entries) {
    Bytes palette = kobench::noiseBytes(static_cast<std::size_t>(entries) * bmp::paletteEntrySize, 7);
    for (int i = 0; i < entries; ++i) {
        palette[i * 4 + 1] = static_cast<std::uint8_t>(palette[i * 4] ^ 0x55);
        palette[i * 4 + 3] = 255;
    }
    return palette;
}

Bytes uncompressedFile(int depth) {
    const auto bytes = static_cast<std::size_t>(bmp::rowSize(depth, side) * side);
    const Bytes palette = depth <= 8 ? colourPalette(bmp::paletteMaximum(depth)) : Bytes{};
    return bmpFile(depth, bmp::compressionRgb, palette,
                   kobench::noiseBytes(bytes, static_cast<std::uint32_t>(depth)));
}

// Encoded runs only, each as long as the row allows up to 255, as many writers store
// RLE8: a run of one pixel is a code of its own.
void appendRuns(Bytes& stream, const std::uint8_t* row, std::int32_t width) {
    for (std::int32_t x = 0; x < width;) {
        std::int32_t run = 1;
        while (x + run < width && run < 255 && row[x + run] == row[x]) ++run;
        stream.push_back(static_cast<std::uint8_t>(run));
        stream.push_back(row[x]);
        x += run;
    }
    stream.insert(stream.end(), {0, 0});
}

Bytes runsFile(const std::function<std::uint8_t(std::int32_t, std::int32_t, std::uint8_t)>& index) {
    Bytes stream;
    Bytes row(side);
    for (std::int32_t y = 0; y < side; ++y) {
        for (std::int32_t x = 0; x < side; ++x) row[x] = index(x, y, x > 0 ? row[x - 1] : 0);
        appendRuns(stream, row.data(), side);
    }
    stream.insert(stream.end(), {0, 1});
    return bmpFile(8, bmp::compressionRle8, colourPalette(256), stream);
}

// A photo reduced to 256 colours: a gradient with noise, where a pixel repeats its left
// neighbour with a chance of 0.41, for runs of 1.7 pixels on average.
Bytes photoRle8File() {
    kobench::Noise noise(99);
    return runsFile([&](std::int32_t x, std::int32_t y, std::uint8_t left) {
        if (x > 0 && noise.next() % 100 < 41) return left;
        auto value = static_cast<std::uint8_t>(((x + y) >> 5) + (noise.next() & 15));
        if (x > 0 && value == left) value = static_cast<std::uint8_t>(value + 1);
        return value;
    });
}

// Rows of runs of 255 pixels, each run its own colour.
Bytes longRunsRle8File() {
    return runsFile([](std::int32_t x, std::int32_t y, std::uint8_t) {
        return static_cast<std::uint8_t>((x / 255 + y * 17) * 37);
    });
}

// The desktop screenshot as the module saves it with run-length coding: long runs,
// and absolute runs inside the words.
Bytes screenshotRle8File() {
    kobench::Picture picture = kobench::screenshot(40);
    refhost::Host& host = refhost::Host::instance();
    koVariant* options = host.createList();
    koVariant* child = host.createInteger(koOptionEnableRle, 1);
    host.addChild(options, child);
    host.releaseValue(child);
    void* output = nullptr;
    std::int32_t length = 0;
    Bytes file;
    if (kobmp::writeBmp(&output, &length, &picture.image, 1, options)) {
        const auto* bytes = static_cast<const std::uint8_t*>(output);
        file.assign(bytes, bytes + length);
        kobench::freeBlock(output);
    }
    host.releaseValue(options);
    return file;
}

// ---------------------------------------------------------------------------------------
// Cases.

enum class Target { kept, fresh };

void load(benchmark::State& state, const Bytes& file, std::int32_t format, Target target) {
    kobench::BenchImage image;
    const auto length = static_cast<std::int32_t>(file.size());
    if (file.empty() || !kobmp::readBmp(file.data(), length, image.get(), format)) {
        state.SkipWithError("load refused");
        return;
    }
    for (auto _ : state) {
        if (target == Target::fresh) image.release();
        if (!kobmp::readBmp(file.data(), length, image.get(), format)) {
            state.SkipWithError("load refused");
        }
        benchmark::ClobberMemory();
    }
    kobench::setRate(state);
}

enum class Source { depth1, depth4, depth8, depth16, depth24, depth32, rlePhoto, rleScreen, rleLong };

const Bytes& fileOf(Source source) {
    static std::map<Source, Bytes> files;
    auto found = files.find(source);
    if (found != files.end()) return found->second;
    Bytes file;
    switch (source) {
        case Source::depth1: file = uncompressedFile(1); break;
        case Source::depth4: file = uncompressedFile(4); break;
        case Source::depth8: file = uncompressedFile(8); break;
        case Source::depth16: file = uncompressedFile(16); break;
        case Source::depth24: file = uncompressedFile(24); break;
        case Source::depth32: file = uncompressedFile(32); break;
        case Source::rlePhoto: file = photoRle8File(); break;
        case Source::rleScreen: file = screenshotRle8File(); break;
        case Source::rleLong: file = longRunsRle8File(); break;
    }
    return files.emplace(source, std::move(file)).first->second;
}

struct Case {
    const char* name;
    Source source;
    std::int32_t format;
    double goal;  // fraction of the memcpy of the output bytes, into a kept image
};

const Case cases[] = {
    {"24bit_to_BGR24", Source::depth24, PF_BGR24, 0.8},
    {"24bit_to_RGB24", Source::depth24, PF_RGB24, 0.8},
    {"32bit_to_BGRA32", Source::depth32, PF_BGRA32, 0.8},
    {"24bit_to_RGBA32", Source::depth24, PF_RGBA32, 0.25},
    {"16bit_to_BGR24", Source::depth16, PF_BGR24, 0.6},
    {"8bit_to_BGR24", Source::depth8, PF_BGR24, 0.7},
    {"4bit_to_BGR24", Source::depth4, PF_BGR24, 0.25},
    {"1bit_to_BGR24", Source::depth1, PF_BGR24, 0.25},
    {"8bit_to_GRAY8", Source::depth8, PF_GRAY8, 0.4},
    {"rle8_photo_to_BGR24", Source::rlePhoto, PF_BGR24, 0.12},
    {"rle8_screenshot_to_BGR24", Source::rleScreen, PF_BGR24, 0.6},
    {"rle8_long_runs_to_BGR24", Source::rleLong, PF_BGR24, 0.3},
};

std::string baselineName(int bytesPerPixel) {
    return "memcpy_" + std::to_string(bytesPerPixel) + "_bytes_per_pixel";
}

std::vector<kobench::TableRow> registerCases() {
    for (const int bytesPerPixel : {1, 3, 4}) {
        benchmark::RegisterBenchmark(baselineName(bytesPerPixel).c_str(), kobench::memcpyBaseline,
                                     static_cast<std::size_t>(pixelCount * bytesPerPixel))
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    std::vector<kobench::TableRow> rows;
    for (const Case& c : cases) {
        const std::string kept = std::string(c.name) + "/kept";
        const std::string fresh = std::string(c.name) + "/fresh";
        for (const Target target : {Target::kept, Target::fresh}) {
            benchmark::RegisterBenchmark((target == Target::kept ? kept : fresh).c_str(),
                                         [c, target](benchmark::State& state) {
                                             load(state, fileOf(c.source), c.format, target);
                                         })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
        rows.push_back({c.name, kept, fresh, baselineName(bytesPerPixel(c.format)), c.goal});
    }
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    kobench::installHost();
    std::vector<kobench::TableRow> rows = registerCases();
    return kobench::runAll(argc, argv, std::move(rows), "kept", "fresh");
}
