/*
 * Builds 4096 x 4096 BMP files in memory and wraps the single load or save that the benchmark
 * programs time. bmpFile assembles the load inputs, except the screenshot, which the module
 * encodes itself; fileOf caches them all. loadOnce and Saver::save each send one request through
 * callModule, so installHost must have succeeded before they run, and before fileOf is asked for
 * the screenshot.
 */
#include "bench/bench_cases.h"

#include <cstring>
#include <functional>
#include <map>

#include <kobmp/kobmp.hpp>
#include <kobmp/refhost.h>
#include "codec/bmp_layout.h"
#include "codec/pixel_layout.h"

namespace kobench {
namespace {

namespace bmp = kobmp::bmp;

// Headers and palette space start as zeros, so fields not set here stay 0. The pixels are appended
// first because bfSize is taken from the finished length. With 256 palette entries the pixels
// start 1024 bytes after the headers.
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
    Bytes palette = noiseBytes(static_cast<std::size_t>(entries) * bmp::paletteEntrySize, 7);
    for (int i = 0; i < entries; ++i) {
        // The XOR makes the second byte differ from the first whatever the noise gave: 0x12
        // becomes 0x47.
        palette[i * 4 + 1] = static_cast<std::uint8_t>(palette[i * 4] ^ 0x55);
        palette[i * 4 + 3] = 255;
    }
    return palette;
}

Bytes uncompressedFile(int depth) {
    const auto bytes = static_cast<std::size_t>(bmp::rowSize(depth, side) * side);
    const Bytes palette = depth <= 8 ? colourPalette(bmp::paletteMaximum(depth)) : Bytes{};
    return bmpFile(depth, bmp::compressionRgb, palette,
                   noiseBytes(bytes, static_cast<std::uint32_t>(depth)));
}

// Encoded runs only, each as long as the row allows up to 255, as many writers store
// RLE8: a run of one pixel is a code of its own.
void appendRuns(Bytes& stream, const std::uint8_t* row, std::int32_t width) {
    // A run's count is one byte, so 300 equal pixels become runs of 255 and 45. The row 5 5 5 9 is
    // stored as 3 5, 1 9 and the end-of-line code 0 0.
    for (std::int32_t x = 0; x < width;) {
        std::int32_t run = 1;
        while (x + run < width && run < 255 && row[x + run] == row[x]) ++run;
        stream.push_back(static_cast<std::uint8_t>(run));
        stream.push_back(row[x]);
        x += run;
    }
    stream.insert(stream.end(), {0, 0});
}

// Calls index row by row and left to right, so a callback may keep state such as a noise sequence.
// The left neighbour it is given is 0 at the start of a row.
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
    Noise noise(99);
    return runsFile([&](std::int32_t x, std::int32_t y, std::uint8_t left) {
        if (x > 0 && noise.next() % 100 < 41) return left;
        auto value = static_cast<std::uint8_t>(((x + y) >> 5) + (noise.next() & 15));
        // Without this step, a new value that happens to equal its neighbour would lengthen the
        // run beyond the intended average of 1 / (1 - 0.41) = 1.7 pixels.
        if (x > 0 && value == left) value = static_cast<std::uint8_t>(value + 1);
        return value;
    });
}

// Rows of runs of 255 pixels, each run its own colour.
Bytes longRunsRle8File() {
    return runsFile([](std::int32_t x, std::int32_t y, std::uint8_t) {
        // A row holds 16 runs of 255 pixels and one of 16, so x / 255 + y * 17 numbers the runs
        // through the whole picture. Steps of 37 keep neighbouring runs apart modulo 256: the last
        // run of row 0 gets 592 - 512 = 80, the first of row 1 gets 629 - 512 = 117.
        return static_cast<std::uint8_t>((x / 255 + y * 17) * 37);
    });
}

// The desktop screenshot as the module saves it with run-length coding: long runs,
// and absolute runs inside the words.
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

// The null output leaves the block to be supplied by the callee; its bytes are copied before it is
// given back. A failed save yields an empty file, which loadOnce refuses.
Bytes screenshotRle8File() {
    Picture picture = screenshot(40);
    void* output = nullptr;
    std::int32_t length = 0;
    Bytes file;
    koSaveRequest request{&picture.image, &output, &length, bmp::fileFormatNumber, rleOptions()};
    if (callModule(kofn::bmpSaveDefault, &request) != 0) {
        const auto* bytes = static_cast<const std::uint8_t*>(output);
        file.assign(bytes, bytes + length);
        freeBlock(output);
    }
    return file;
}

Bytes& callerBuffer() {
    // Holds the largest save case, 67,108,864 bytes of 32-bit pixels, with 4096 bytes over for
    // what precedes them.
    static Bytes buffer(static_cast<std::size_t>(pixelCount) * 4 + 4096);
    return buffer;
}

}  // namespace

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
    // std::map does not move its nodes, so references returned earlier stay valid as files are
    // added. An empty file from a failed save is cached too, not retried.
    return files.emplace(source, std::move(file)).first->second;
}

// A goal of 0.25 lets a load take four times as long as copying its output, which for BGR24 is
// 4096 * 4096 * 3 = 50,331,648 bytes.
const std::vector<LoadCase> loadCases = {
    {"24bit_to_BGR24", Source::depth24, PF_BGR24, 0.95, 0.5},
    {"24bit_to_RGB24", Source::depth24, PF_RGB24, 0.8, 0},
    {"32bit_to_BGRA32", Source::depth32, PF_BGRA32, 0.95, 0},
    {"24bit_to_RGBA32", Source::depth24, PF_RGBA32, 0.25, 0},
    {"16bit_to_BGR24", Source::depth16, PF_BGR24, 0.6, 0},
    {"8bit_to_BGR24", Source::depth8, PF_BGR24, 0.7, 0.5},
    {"4bit_to_BGR24", Source::depth4, PF_BGR24, 0.46, 0},
    {"1bit_to_BGR24", Source::depth1, PF_BGR24, 0.25, 0},
    {"8bit_to_GRAY8", Source::depth8, PF_GRAY8, 0.4, 0},
    {"rle8_photo_to_BGR24", Source::rlePhoto, PF_BGR24, 0.12, 0.15},
    {"rle8_screenshot_to_BGR24", Source::rleScreen, PF_BGR24, 0.6, 0},
    {"rle8_long_runs_to_BGR24", Source::rleLong, PF_BGR24, 0.3, 0},
};

bool loadOnce(const Bytes& file, std::int32_t format, BenchImage& image, Target target) {
    if (file.empty()) return false;
    // Renewing inside the timed call charges its cost to the fresh variant. It has to precede
    // image.get(), because it replaces the pointer that get() returns.
    if (target == Target::fresh) image.renew();
    koLoadRequest request{image.get(), file.data(), static_cast<std::int32_t>(file.size()), format};
    return callModule(kofn::bmpLoad, &request) != 0;
}

std::size_t loadBytes(std::int32_t format) {
    return static_cast<std::size_t>(pixelCount) *
           static_cast<std::size_t>(kobmp::bytesPerPixel(format));
}

TableRow tableRow(const LoadCase& c) {
    const std::string name = c.name;
    return {name, name + "/kept", name + "/fresh", c.keptGoal, c.freshGoal};
}

// pixelSize must match the format that make paints, since saveBytes sizes the memcpy from it.
// Colour counts fit the target depth, as 16 colours do in 4 bits.
const std::vector<SaveCase> saveCases = {
    {"Photo_Bgr24_To24Bit", [] { return photo(PF_BGR24, 3); }, false, 24, bmp::compressionRgb, 3,
     0.5, 0},
    {"Photo_Bgra32_To32Bit", [] { return photo(PF_BGRA32, 4); }, false, 32, bmp::compressionRgb, 4,
     0, 0},
    {"Dithered256_Bgr24_To8Bit", [] { return dithered(256); }, false, 8, bmp::compressionRgb, 3,
     0.15, 0},
    {"Dithered16_Bgr24_To4Bit", [] { return dithered(16); }, false, 4, bmp::compressionRgb, 3, 0.15,
     0},
    {"Dithered2_Bgr24_To1Bit", [] { return dithered(2); }, false, 1, bmp::compressionRgb, 3, 0.18,
     0},
    {"Screenshot40_Bgr24_ToRle8", [] { return screenshot(40); }, true, 8, bmp::compressionRle8, 3,
     0.25, 0},
    {"Screenshot16_Bgr24_ToRle4", [] { return screenshot(16); }, true, 4, bmp::compressionRle4, 3,
     0, 0},
};

Saver::~Saver() {
    if (block_ != nullptr) freeBlock(block_);
}

// The returned pointer is good until the next save, which frees the previous new block or
// overwrites the shared caller buffer.
const std::uint8_t* Saver::save(Picture& picture, const SaveCase& c, Output output) {
    if (block_ != nullptr) {
        freeBlock(block_);
        // Cleared at once, so that if the save below fails the destructor does not free the same
        // block again.
        block_ = nullptr;
    }
    void* file = output == Output::callerBuffer ? callerBuffer().data() : nullptr;
    auto length =
        output == Output::callerBuffer ? static_cast<std::int32_t>(callerBuffer().size()) : 0;
    koSaveRequest request{&picture.image, &file, &length, bmp::fileFormatNumber,
                          c.enableRle ? rleOptions() : nullptr};
    if (callModule(kofn::bmpSaveDefault, &request) == 0) return nullptr;
    // The caller buffer belongs to its static vector and must not reach freeBlock.
    if (output == Output::newBlock) block_ = file;
    return static_cast<const std::uint8_t*>(file);
}

// Fails a round whose save succeeded but chose another depth or compression, which would time
// different work. Only header fields are compared, not pixels.
bool Saver::expectedKind(const std::uint8_t* file, const SaveCase& c) {
    return file != nullptr && bmp::load16(file + bmp::biBitCount) == c.bitCount &&
           bmp::loadSigned32(file + bmp::biCompression) == c.compression;
}

std::size_t saveBytes(int pixelSize) {
    return static_cast<std::size_t>(pixelCount) * static_cast<std::size_t>(pixelSize);
}

TableRow tableRow(const SaveCase& c) {
    const std::string name = c.name;
    return {name, name + "/new_block", name + "/caller_buffer", c.blockGoal, c.bufferGoal};
}

}  // namespace kobench
