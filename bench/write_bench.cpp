// Saving speed: 4096 x 4096 pictures saved through writeBmp, against a plain memcpy of
// the same input pixel bytes measured in the same run. Every case runs twice: into a
// new block from the host, as a save that hands the file over does, and into a caller
// buffer reused across saves. The run-length writers obtain their work block from the
// host on every save in both.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

#include "bench/bench_host.h"
#include "bench/bench_pictures.h"
#include "codec/bmp_layout.h"
#include "codec/bmp_writer.h"
#include "host/host_codes.h"
#include "refhost/ref_host.h"

namespace {

namespace bmp = kobmp::bmp;
using kobench::Bytes;
using kobench::Picture;
using kobench::pixelCount;

struct SaveCase {
    const char* name;
    std::function<Picture()> make;
    bool enableRle;
    std::uint16_t bitCount;
    std::int32_t compression;
    double goal;  // fraction of the memcpy of the input bytes, into a new block
};

enum class Output { newBlock, callerBuffer };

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

// The file's first bytes, or null when the save failed. A new block is given back at
// the next save, as a host would once it has written the file out.
const std::uint8_t* saveOnce(Picture& picture, koVariant* options, Output output,
                             void** block) {
    if (*block != nullptr) {
        kobench::freeBlock(*block);
        *block = nullptr;
    }
    void* file = output == Output::callerBuffer ? callerBuffer().data() : nullptr;
    auto length = output == Output::callerBuffer ? static_cast<std::int32_t>(callerBuffer().size())
                                                 : 0;
    if (!kobmp::writeBmp(&file, &length, &picture.image, 1, options)) return nullptr;
    if (output == Output::newBlock) *block = file;
    return static_cast<const std::uint8_t*>(file);
}

void runSave(benchmark::State& state, const SaveCase& c, Output output) {
    Picture picture = c.make();
    koVariant* options = c.enableRle ? rleOptions() : nullptr;
    void* block = nullptr;
    const std::uint8_t* file = saveOnce(picture, options, output, &block);
    if (file == nullptr) {
        state.SkipWithError("the save failed");
        return;
    }
    if (bmp::load16(file + bmp::biBitCount) != c.bitCount ||
        bmp::loadSigned32(file + bmp::biCompression) != c.compression) {
        state.SkipWithError("the save did not write the expected kind of file");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(saveOnce(picture, options, output, &block));
        benchmark::ClobberMemory();
    }
    if (block != nullptr) kobench::freeBlock(block);
    kobench::setRate(state);
}

const SaveCase saveCases[] = {
    {"Photo_Bgr24_To24Bit", [] { return kobench::photo(PF_BGR24, 3); }, false, 24,
     bmp::compressionRgb, 0},
    {"Photo_Bgra32_To32Bit", [] { return kobench::photo(PF_BGRA32, 4); }, false, 32,
     bmp::compressionRgb, 0},
    {"Dithered256_Bgr24_To8Bit", [] { return kobench::dithered(256); }, false, 8,
     bmp::compressionRgb, 0.15},
    {"Dithered16_Bgr24_To4Bit", [] { return kobench::dithered(16); }, false, 4,
     bmp::compressionRgb, 0.15},
    {"Dithered2_Bgr24_To1Bit", [] { return kobench::dithered(2); }, false, 1,
     bmp::compressionRgb, 0.18},
    {"Screenshot40_Bgr24_ToRle8", [] { return kobench::screenshot(40); }, true, 8,
     bmp::compressionRle8, 0.25},
    {"Screenshot16_Bgr24_ToRle4", [] { return kobench::screenshot(16); }, true, 4,
     bmp::compressionRle4, 0},
};

std::string baselineName(int pixelSize) {
    return "Memcpy_" + std::to_string(pixelSize) + "BytesPerPixel";
}

std::vector<kobench::TableRow> registerCases() {
    for (const int pixelSize : {3, 4}) {
        benchmark::RegisterBenchmark(baselineName(pixelSize).c_str(), kobench::memcpyBaseline,
                                     static_cast<std::size_t>(pixelCount * pixelSize))
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    std::vector<kobench::TableRow> rows;
    for (const SaveCase& c : saveCases) {
        const std::string block = std::string(c.name) + "/new_block";
        const std::string buffer = std::string(c.name) + "/caller_buffer";
        for (const Output output : {Output::newBlock, Output::callerBuffer}) {
            benchmark::RegisterBenchmark((output == Output::newBlock ? block : buffer).c_str(),
                                         [&c, output](benchmark::State& state) {
                                             runSave(state, c, output);
                                         })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
        // Every case's pixels are BGR24 or BGRA32.
        const int pixelSize = std::string(c.name).find("Bgra32") != std::string::npos ? 4 : 3;
        rows.push_back({c.name, block, buffer, baselineName(pixelSize), c.goal});
    }
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    kobench::installHost();
    std::vector<kobench::TableRow> rows = registerCases();
    return kobench::runAll(argc, argv, std::move(rows), "block", "buffer");
}
