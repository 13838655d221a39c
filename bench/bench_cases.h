// SPDX-License-Identifier: MIT
// The cases every benchmark program measures, with their goals: 4096 x 4096 files to
// load into a kept or a fresh host picture, and pictures to save into a new host block or
// a reused caller buffer. Each is set against the unit of the same output bytes (loads)
// or input pixel bytes (saves), timed in the same rounds (bench_round.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/bench_host.h"
#include "bench/bench_pictures.h"
#include "bench/bench_table.h"

struct koVariant;

namespace kobench {

enum class Source {
    depth1,
    depth4,
    depth8,
    depth16,
    depth24,
    depth32,
    rlePhoto,
    rlePhotoAbsolute,
    rle4PhotoAbsolute,
    rleScreen,
    rleLong
};

// Made on first use and kept.
const Bytes& fileOf(Source source);

// Goals are fractions of the unit of the output bytes; 0 for none.
struct LoadCase {
    const char* name;
    Source source;
    std::int32_t format;
    double keptGoal;
    double freshGoal;
};

extern const std::vector<LoadCase> loadCases;

enum class Target { kept, fresh };

// One load through the module; for a fresh picture the host's picture is released and
// a new one created first, as a host loading a new picture does.
bool loadOnce(const Bytes& file, std::int32_t format, BenchImage& image, Target target);

// The bytes of a load's unit: its output pixels.
std::size_t loadBytes(std::int32_t format);

// A load case's row of the tables: its benchmarks NAME/kept, NAME/fresh and
// NAME/fresh_4k (a fresh picture on ordinary pages), the names every program measures it
// under.
TableRow tableRow(const LoadCase& c);

struct SaveCase {
    const char* name;
    Picture (*make)();
    bool enableRle;
    std::uint16_t bitCount;
    std::int32_t compression;
    int pixelSize;  // of the picture
    // Fractions of the unit of the input bytes; 0 for none.
    double blockGoal;
    double bufferGoal;
};

extern const std::vector<SaveCase> saveCases;

enum class Output { newBlock, callerBuffer };

// Saves pictures as a host does: a new block is given back at the next save, as a host
// would once it has written the file out; a caller buffer is reused.
class Saver {
public:
    Saver() = default;
    ~Saver();
    Saver(const Saver&) = delete;
    Saver& operator=(const Saver&) = delete;
    // The file's first bytes, or null when the save failed.
    const std::uint8_t* save(Picture& picture, const SaveCase& c, Output output);
    // Whether the file is of the kind the case expects.
    static bool expectedKind(const std::uint8_t* file, const SaveCase& c);

private:
    void* block_ = nullptr;
};

// The bytes of a save's unit: its input pixels.
std::size_t saveBytes(int pixelSize);

// A save case's row of the tables: its benchmarks NAME/new_block, NAME/caller_buffer and
// NAME/new_block_4k (a new block on ordinary pages).
TableRow tableRow(const SaveCase& c);

}  // namespace kobench
