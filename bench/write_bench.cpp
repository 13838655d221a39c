// Saving speed: 4096 x 4096 pictures saved through writeBmp into a caller buffer that
// is reused across iterations, against a plain memcpy of the same input pixel bytes
// measured in the same run. The run-length cases still obtain their work block from the
// reference host on every save (and give it back after copying), as a save does.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "codec/bmp_layout.h"
#include "codec/bmp_writer.h"
#include "host/entry_records.h"
#include "module/module_entry.h"
#include "refhost/ref_host.h"

namespace {

namespace bmp = kobmp::bmp;
using Bytes = std::vector<std::uint8_t>;

constexpr std::int32_t side = 4096;
constexpr std::int64_t pixelCount = std::int64_t{side} * side;
constexpr double megapixels = static_cast<double>(pixelCount) / 1e6;

void installHost() {
    refhost::Host::instance().setLogging(false);
    koInstallHost install{refhost::ko_call};
    kobmp::moduleEntry(koNoHandle, kofn::installHost, &install);
}

// A fixed pseudo-random sequence, so that every run saves the same pictures.
class Noise {
public:
    std::uint32_t next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 16;
    }

private:
    std::uint32_t state_ = 12345;
};

struct Picture {
    Bytes pixels;
    koImage image{};
};

using Painter = std::function<void(std::int32_t x, std::int32_t y, std::uint8_t* pixel)>;

Picture paint(std::int32_t format, int pixelSize, const Painter& painter) {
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
Picture photo(std::int32_t format, int pixelSize) {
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
Picture dithered(int colors) {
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
Picture screenshot(int colors) {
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

struct SaveCase {
    const char* name;
    std::function<Picture()> make;
    bool enableRle;
    std::uint16_t bitCount;
    std::int32_t compression;
};

Bytes& callerBuffer() {
    static Bytes buffer(static_cast<std::size_t>(pixelCount) * 4 + 4096);
    return buffer;
}

koVariant* rleOptions() {
    static koVariant* list = [] {
        refhost::Host& host = refhost::Host::instance();
        koVariant* created = host.createList();
        koVariant* child = host.createInteger(koOptionEnableRle, 1);
        host.addChild(created, child);
        host.releaseValue(child);
        return created;
    }();
    return list;
}

bool saveOnce(Picture& picture, koVariant* options, std::int32_t* length) {
    void* output = callerBuffer().data();
    *length = static_cast<std::int32_t>(callerBuffer().size());
    return kobmp::writeBmp(&output, length, &picture.image, 1, options);
}

void runSave(benchmark::State& state, const SaveCase& c) {
    installHost();
    Picture picture = c.make();
    koVariant* options = c.enableRle ? rleOptions() : nullptr;
    std::int32_t length = 0;
    if (!saveOnce(picture, options, &length)) {
        state.SkipWithError("the save failed");
        return;
    }
    const Bytes& file = callerBuffer();
    if (bmp::load16(&file[bmp::biBitCount]) != c.bitCount ||
        bmp::loadSigned32(&file[bmp::biCompression]) != c.compression) {
        state.SkipWithError("the save did not write the expected kind of file");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(saveOnce(picture, options, &length));
        benchmark::ClobberMemory();
    }
    state.counters["Mpix/s"] =
        benchmark::Counter(megapixels, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["file_MB"] = static_cast<double>(length) / 1e6;
}

// The baseline: a memcpy of the input bytes of a picture of this pixel size.
void runMemcpy(benchmark::State& state, int pixelSize) {
    const auto bytes = static_cast<std::size_t>(pixelCount) * pixelSize;
    Bytes source(bytes, 1);
    Bytes destination(bytes, 0);
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.counters["Mpix/s"] =
        benchmark::Counter(megapixels, benchmark::Counter::kIsIterationInvariantRate);
}

const SaveCase saveCases[] = {
    {"Photo_Bgr24_To24Bit", [] { return photo(PF_BGR24, 3); }, false, 24, bmp::compressionRgb},
    {"Photo_Bgra32_To32Bit", [] { return photo(PF_BGRA32, 4); }, false, 32, bmp::compressionRgb},
    {"Dithered256_Bgr24_To8Bit", [] { return dithered(256); }, false, 8, bmp::compressionRgb},
    {"Dithered16_Bgr24_To4Bit", [] { return dithered(16); }, false, 4, bmp::compressionRgb},
    {"Screenshot40_Bgr24_ToRle8", [] { return screenshot(40); }, true, 8, bmp::compressionRle8},
    {"Screenshot16_Bgr24_ToRle4", [] { return screenshot(16); }, true, 4, bmp::compressionRle4},
};

int registerAll() {
    benchmark::RegisterBenchmark("Memcpy_3BytesPerPixel", runMemcpy, 3)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Memcpy_4BytesPerPixel", runMemcpy, 4)
        ->Unit(benchmark::kMillisecond);
    for (const SaveCase& c : saveCases) {
        benchmark::RegisterBenchmark(c.name, runSave, c)->Unit(benchmark::kMillisecond);
    }
    return 0;
}

const int registered = registerAll();

}  // namespace

BENCHMARK_MAIN();
