// SPDX-License-Identifier: MIT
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

// Builds the inputs the benchmarks load and save, and runs one load or save at a time through the
// module. The BMP files are made in memory: noise for the plain depths, run streams coded here for
// the RLE photos and long runs, and a file saved by the module itself for the screenshot, so
// installHost must have succeeded before that one is asked for. loadOnce feeds such a file to a
// host image, while Saver sends painted pictures the other way. The two case tables pair these
// inputs with formats and goals.
Bytes bmpFile(int depth, std::int32_t compression, const Bytes& palette, const Bytes& pixels) {
    const auto offset = static_cast<std::uint32_t>(bmp::headersSize + palette.size());
    // Zero-filled, so header fields not stored below read as 0; the palette's room is already
    // counted in the offset.
    Bytes file(offset, 0);
    file.insert(file.end(), pixels.begin(), pixels.end());
    bmp::store16(&file[bmp::bfType], bmp::fileType);
    // Taken after the pixels were appended, so it covers the whole file.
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
Bytes colorPalette(int entries) {
    Bytes palette = noiseBytes(static_cast<std::size_t>(entries) * bmp::paletteEntrySize, 7);
    for (int i = 0; i < entries; ++i) {
        // XOR with 0x55 changes every value, so the first two channels of an entry cannot be
        // equal: 0x20 gives 0x75.
        palette[i * 4 + 1] = static_cast<std::uint8_t>(palette[i * 4] ^ 0x55);
        palette[i * 4 + 3] = 255;
    }
    return palette;
}

Bytes uncompressedFile(int depth) {
    const auto bytes = static_cast<std::size_t>(bmp::rowSize(depth, side) * side);
    const Bytes palette = depth <= 8 ? colorPalette(bmp::paletteMaximum(depth)) : Bytes{};
    // The depth doubles as the seed, so each depth has its own noise and the same bytes in every
    // run.
    return bmpFile(depth, bmp::compressionRgb, palette,
                   noiseBytes(bytes, static_cast<std::uint32_t>(depth)));
}

// Encoded runs only, each as long as the row allows up to 255, as many writers store
// RLE8: a run of one pixel is a code of its own.
void appendRuns(Bytes& stream, const std::uint8_t* row, std::int32_t width) {
    // A row of 4096 equal pixels becomes 16 runs of 255 and one of 16. The second byte of a pair
    // is one whole 8-bit index, the RLE8 form, and both users of encodedRuns pass depth 8.
    for (std::int32_t x = 0; x < width;) {
        std::int32_t run = 1;
        while (x + run < width && run < 255 && row[x + run] == row[x]) ++run;
        stream.push_back(static_cast<std::uint8_t>(run));
        stream.push_back(row[x]);
        x += run;
    }
    // The pair 0, 0 is the RLE end-of-line code; runs do not cross rows.
    stream.insert(stream.end(), {0, 0});
}

// Absolute runs for stretches of pixels that differ from their neighbours, encoded runs
// for repeats of three pixels or more (RLE4: of a pair of indices, four pixels or more),
// as a writer that keeps files small stores them: a stretch of one or two pixels goes
// out as runs of one, since an absolute run needs three.
void appendMixedRuns(Bytes& stream, const std::uint8_t* row, std::int32_t width, bool rle8) {
    // Length of the pattern one encoded byte can repeat: a single index in RLE8, two alternating
    // indices in RLE4.
    const std::int32_t unit = rle8 ? 1 : 2;
    const std::int32_t encoded = unit + 2;
    // Counts the pixels from x that continue the pattern starting there. In RLE4 the row 5 9 5 9 5
    // 7 gives 5: the sixth pixel should be 9 to go on. The second pixel of a pair matches itself,
    // so RLE4 counts at least 2 except at the row's last pixel, hence the higher threshold.
    const auto repeats = [&](std::int32_t x) {
        std::int32_t run = 1;
        while (x + run < width && run < 254 && row[x + run] == row[x + run % unit]) ++run;
        return run;
    };
    for (std::int32_t x = 0; x < width;) {
        std::int32_t run = repeats(x);
        if (run >= encoded) {
            stream.push_back(static_cast<std::uint8_t>(run));
            // Reading row[x + 1] stays inside the row, since an RLE4 run here has at least four
            // pixels. The example above is stored as 5, 0x59.
            stream.push_back(static_cast<std::uint8_t>(rle8 ? row[x] : row[x] << 4 | row[x + 1]));
            x += run;
            continue;
        }
        std::int32_t count = 0;
        // The stretch grows until a pixel where an encoded run pays off. The first pixel is taken
        // without a test, as repeats(x) has just been found too short, so count is at least 1 and
        // the outer loop moves on.
        while (x + count < width && count < 254 && (count == 0 || repeats(x + count) < encoded)) {
            ++count;
        }
        // After the escape byte, 0, 1 and 2 mean end of line, end of bitmap and delta, so they
        // cannot be pixel counts.
        if (count < 3) {
            for (std::int32_t i = 0; i < count; ++i) {
                stream.push_back(1);
                // A run of one in RLE4 shows only the high half of the byte, so the index goes
                // there.
                stream.push_back(static_cast<std::uint8_t>(rle8 ? row[x + i] : row[x + i] << 4));
            }
            x += count;
            continue;
        }
        stream.push_back(bmp::rleEscape);
        stream.push_back(static_cast<std::uint8_t>(count));
        const std::size_t start = stream.size();
        // RLE4 packs two indices to a byte, the first in the high half: 1 2 3 becomes 0x12, 0x30.
        for (std::int32_t i = 0; i < count; ++i) {
            if (rle8) {
                stream.push_back(row[x + i]);
            } else if (i % 2 == 0) {
                stream.push_back(static_cast<std::uint8_t>(row[x + i] << 4));
            } else {
                stream.back() = static_cast<std::uint8_t>(stream.back() | row[x + i]);
            }
        }
        // Absolute runs are padded to a 16-bit boundary, counted from the first index byte: five
        // RLE4 pixels take three bytes and one zero.
        if ((stream.size() - start) % 2 != 0) stream.push_back(0);
        x += count;
    }
    stream.insert(stream.end(), {bmp::rleEscape, bmp::rleEndOfLine});
}

// Chooses between appendRuns and appendMixedRuns for the rows of runsFile.
enum class Coding { encodedRuns, mixedRuns };

using IndexAt = std::function<std::uint8_t(std::int32_t, std::int32_t, std::uint8_t)>;

// Asks for the indices row by row, left to right, and hands each call the pixel just made to its
// left (0 at the start of a row), so a generator can control how often neighbours repeat.
Bytes runsFile(int depth, Coding coding, const IndexAt& index) {
    Bytes stream;
    Bytes row(side);
    for (std::int32_t y = 0; y < side; ++y) {
        for (std::int32_t x = 0; x < side; ++x) row[x] = index(x, y, x > 0 ? row[x - 1] : 0);
        if (coding == Coding::encodedRuns) {
            appendRuns(stream, row.data(), side);
        } else {
            appendMixedRuns(stream, row.data(), side, depth == 8);
        }
    }
    stream.insert(stream.end(), {bmp::rleEscape, bmp::rleEndOfBitmap});
    return bmpFile(depth, depth == 8 ? bmp::compressionRle8 : bmp::compressionRle4,
                   colorPalette(bmp::paletteMaximum(depth)), stream);
}

// A photo reduced to 256 colours (or 16): a gradient with noise, where a pixel repeats
// its left neighbour with a chance of `repeats` in 100: 41 for runs of 1.7 pixels on
// average, 10 for a dithered one, whose neighbours seldom match.
Bytes photoFile(int depth, Coding coding, unsigned repeats) {
    // The lambda uses this by reference, which holds because runsFile makes all its calls before
    // returning.
    Noise noise(99);
    const unsigned mask = depth == 8 ? 0xFF : 0x0F;
    return runsFile(depth, coding, [&](std::int32_t x, std::int32_t y, std::uint8_t left) {
        if (x > 0 && noise.next() % 100 < repeats) return left;
        // The sum can pass the largest index and wraps: at x + y = 8190 the gradient is 255, and
        // with noise of 15 the 270 becomes 14 at 8 bits.
        auto value = static_cast<std::uint8_t>((((x + y) >> 5) + (noise.next() & 15)) & mask);
        // Moves an accidental match to the next index, so that neighbours are equal only through
        // the chance above and the average run length stays as intended.
        if (x > 0 && value == left) value = static_cast<std::uint8_t>((value + 1) & mask);
        return value;
    });
}

// Rows of runs of 255 pixels, each run its own colour.
Bytes longRunsRle8File() {
    return runsFile(8, Coding::encodedRuns, [](std::int32_t x, std::int32_t y, std::uint8_t) {
        // A row has 17 runs, the last of 16 pixels, so y * 17 carries the run number on from row
        // to row. Adjacent runs differ by 37 modulo 256: run 18, at x = 255 and y = 1, gets 666,
        // stored as 154.
        return static_cast<std::uint8_t>((x / 255 + y * 17) * 37);
    });
}

// The desktop screenshot as the module saves it with run-length coding: long runs,
// and absolute runs inside the words.
koVariant* rleOptions() {
    // Built once, on the first call, and shared by all saves with run-length coding. The child is
    // released here after it has been added; the list is kept for the rest of the program.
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

// With a null output and a length of 0 the module supplies the block, which is copied and then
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

// Room for 32-bit pixels, the largest saved here, and 4096 bytes more for headers and palette. All
// savers share it, so the next save into it overwrites the last file.
Bytes& callerBuffer() {
    static Bytes buffer(static_cast<std::size_t>(pixelCount) * 4 + 4096);
    return buffer;
}

}  // namespace

// References handed out stay valid as more files are added, because a std::map does not move its
// elements.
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
        case Source::rlePhoto: file = photoFile(8, Coding::encodedRuns, 41); break;
        case Source::rlePhotoAbsolute: file = photoFile(8, Coding::mixedRuns, 10); break;
        case Source::rle4PhotoAbsolute: file = photoFile(4, Coding::mixedRuns, 10); break;
        case Source::rleScreen: file = screenshotRle8File(); break;
        case Source::rleLong: file = longRunsRle8File(); break;
    }
    return files.emplace(source, std::move(file)).first->second;
}

// After the format come the goals for a kept and a fresh picture. A fraction of 0.25 means a load
// taking four times as long as its unit.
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
    {"rle8_photo_absolute_to_BGR24", Source::rlePhotoAbsolute, PF_BGR24, 0.5, 0},
    {"rle4_photo_absolute_to_BGR24", Source::rle4PhotoAbsolute, PF_BGR24, 0, 0},
    {"rle8_screenshot_to_BGR24", Source::rleScreen, PF_BGR24, 0.6, 0},
    {"rle8_long_runs_to_BGR24", Source::rleLong, PF_BGR24, 0.3, 0},
};

// The renewal happens in here, so a caller that times this function also times releasing the old
// picture and creating the new one.
bool loadOnce(const Bytes& file, std::int32_t format, BenchImage& image, Target target) {
    if (file.empty()) return false;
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
    return {name, name + "/kept", name + "/fresh", name + "/fresh_4k", c.keptGoal, c.freshGoal};
}

// The pictures are made only when make is called. A save request names no bit depth, so bitCount
// and compression are what expectedKind looks for in the result, and pixelSize has to agree with
// the picture made.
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

// Frees the block of the previous save first, so a pointer returned for a new block is good only
// until the next save or the saver's end.
const std::uint8_t* Saver::save(Picture& picture, const SaveCase& c, Output output) {
    if (block_ != nullptr) {
        freeBlock(block_);
        // Cleared at once, so a failure below cannot lead to a second free.
        block_ = nullptr;
    }
    void* file = output == Output::callerBuffer ? callerBuffer().data() : nullptr;
    auto length =
        output == Output::callerBuffer ? static_cast<std::int32_t>(callerBuffer().size()) : 0;
    koSaveRequest request{&picture.image, &file, &length, bmp::fileFormatNumber,
                          c.enableRle ? rleOptions() : nullptr};
    if (callModule(kofn::bmpSaveDefault, &request) == 0) return nullptr;
    // Only a block from the module is owned; the caller buffer belongs to its vector and must not
    // reach freeBlock.
    if (output == Output::newBlock) block_ = file;
    return static_cast<const std::uint8_t*>(file);
}

// Null is accepted and gives false, so the result of a failed save can be passed straight in.
bool Saver::expectedKind(const std::uint8_t* file, const SaveCase& c) {
    return file != nullptr && bmp::load16(file + bmp::biBitCount) == c.bitCount &&
           bmp::loadSigned32(file + bmp::biCompression) == c.compression;
}

std::size_t saveBytes(int pixelSize) {
    return static_cast<std::size_t>(pixelCount) * static_cast<std::size_t>(pixelSize);
}

TableRow tableRow(const SaveCase& c) {
    const std::string name = c.name;
    return {name,        name + "/new_block", name + "/caller_buffer", name + "/new_block_4k",
            c.blockGoal, c.bufferGoal};
}

}  // namespace kobench
