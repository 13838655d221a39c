// Loading speed: 4096 x 4096 pictures held in memory, loaded through readBmp into an
// image of the reference host, against a plain memcpy of the same output bytes measured
// in the same run. The host is asked to size the image on every load; as a host loading
// into an existing image would, it keeps the image when it already has the format and
// size asked for, so that the host's allocation and fill stay out of the figures.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "codec/bmp_layout.h"
#include "codec/bmp_reader.h"
#include "codec/pixel_layout.h"
#include "host/entry_records.h"
#include "host/host_records.h"
#include "module/module_entry.h"
#include "refhost/ref_host.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace bmp = kobmp::bmp;

constexpr std::int32_t side = 4096;
constexpr std::int64_t pixelCount = std::int64_t{side} * side;

// ---------------------------------------------------------------------------------------
// The host: the reference host, except that sizing an image to what it already is
// keeps its pixels.

std::int32_t reusingHost(std::uintptr_t handle, std::uint32_t code, void* parameter) {
    if (code == kofn::imageSize && parameter != nullptr) {
        const auto* request = static_cast<const koImageSize*>(parameter);
        const koImage* image = request->image;
        if (image->pixels != nullptr && image->format == request->format &&
            image->width == request->width && image->height == request->height) {
            return 1;
        }
    }
    return refhost::ko_call(handle, code, parameter);
}

void installHost() {
    refhost::Host::instance().setLogging(false);
    koInstallHost install{reusingHost};
    kobmp::moduleEntry(koNoHandle, kofn::installHost, &install);
}

// ---------------------------------------------------------------------------------------
// Files.

// A fixed pseudo-random byte sequence, so that every run decodes the same picture.
Bytes noise(std::size_t count, std::uint32_t seed) {
    Bytes bytes(count);
    for (auto& byte : bytes) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(seed >> 24);
    }
    return bytes;
}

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
    Bytes palette = noise(static_cast<std::size_t>(entries) * bmp::paletteEntrySize, 7);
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
                   noise(bytes, static_cast<std::uint32_t>(depth)));
}

// Rows of runs of 255 pixels (16 of them and one of 16), each run its own colour.
Bytes longRunsRle8File() {
    Bytes stream;
    std::uint8_t value = 0;
    for (std::int32_t y = 0; y < side; ++y) {
        for (std::int32_t x = 0; x < side; x += 255) {
            stream.push_back(static_cast<std::uint8_t>(std::min(255, side - x)));
            stream.push_back(value += 37);
        }
        stream.insert(stream.end(), {0, 0});
    }
    stream.insert(stream.end(), {0, 1});
    return bmpFile(8, bmp::compressionRle8, colourPalette(256), stream);
}

// ---------------------------------------------------------------------------------------
// Cases.

// Items are pixels: items_per_second is the pixel rate.
void setRate(benchmark::State& state) { state.SetItemsProcessed(state.iterations() * pixelCount); }

void load(benchmark::State& state, const Bytes& file, std::int32_t format) {
    refhost::Host& host = refhost::Host::instance();
    koImage* image = host.createImage();
    const auto length = static_cast<std::int32_t>(file.size());
    if (!kobmp::readBmp(file.data(), length, image, format)) state.SkipWithError("load refused");
    for (auto _ : state) {
        if (!kobmp::readBmp(file.data(), length, image, format)) {
            state.SkipWithError("load refused");
        }
        benchmark::ClobberMemory();
    }
    setRate(state);
    host.releaseImage(image);
}

void memcpyBaseline(benchmark::State& state, int bytesPerPixel) {
    const auto bytes = static_cast<std::size_t>(pixelCount * bytesPerPixel);
    const Bytes source = noise(bytes, 1);
    Bytes destination(bytes, 0);
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), bytes);
        benchmark::ClobberMemory();
    }
    setRate(state);
}

const Bytes& fileOf(int depth) {
    static std::map<int, Bytes> files;
    auto found = files.find(depth);
    if (found == files.end()) found = files.emplace(depth, uncompressedFile(depth)).first;
    return found->second;
}

const Bytes& rle8File() {
    static const Bytes file = longRunsRle8File();
    return file;
}

struct Case {
    const char* name;
    int depth;  // 0: the RLE8 picture
    std::int32_t format;
    double target;  // fraction of the memcpy of the output bytes
};

const Case cases[] = {
    {"24bit_to_BGR24", 24, PF_BGR24, 0.8},         {"32bit_to_BGRA32", 32, PF_BGRA32, 0.8},
    {"24bit_to_RGBA32", 24, PF_RGBA32, 0.25},      {"16bit_to_BGR24", 16, PF_BGR24, 0.25},
    {"8bit_to_BGR24", 8, PF_BGR24, 0.25},          {"4bit_to_BGR24", 4, PF_BGR24, 0.25},
    {"1bit_to_BGR24", 1, PF_BGR24, 0.25},          {"8bit_to_GRAY8", 8, PF_GRAY8, 0.2},
    {"rle8_long_runs_to_BGR24", 0, PF_BGR24, 0.3},
};

std::string baselineName(int bytesPerPixel) {
    return "memcpy_" + std::to_string(bytesPerPixel) + "_bytes_per_pixel";
}

void registerCases() {
    for (const int bytesPerPixel : {1, 3, 4}) {
        benchmark::RegisterBenchmark(baselineName(bytesPerPixel).c_str(), memcpyBaseline,
                                     bytesPerPixel)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    for (const Case& c : cases) {
        benchmark::RegisterBenchmark(c.name,
                                     [c](benchmark::State& state) {
                                         load(state, c.depth == 0 ? rle8File() : fileOf(c.depth),
                                              c.format);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
}

// ---------------------------------------------------------------------------------------
// The figures that count: each case's median rate against its baseline's.

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            const auto rate = run.counters.find("items_per_second");
            if ((median || single) && rate != run.counters.end()) {
                rates_[run.run_name.function_name] = rate->second / 1e6;
            }
        }
    }

    void printRatios() const {
        std::printf("\n%-26s %10s %10s %8s %8s\n", "case", "MPix/s", "baseline", "ratio", "target");
        for (const Case& c : cases) {
            const auto found = rates_.find(c.name);
            const auto baseline = rates_.find(baselineName(kobmp::bytesPerPixel(c.format)));
            if (found == rates_.end() || baseline == rates_.end()) continue;
            const double ratio = found->second / baseline->second;
            std::printf("%-26s %10.0f %10.0f %8.2f %8.2f %s\n", c.name, found->second,
                        baseline->second, ratio, c.target,
                        ratio >= c.target ? "" : "BELOW TARGET");
        }
    }

private:
    std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    installHost();
    registerCases();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
