// Converting one picture file into a BMP file through the module: the work of
// 'convert', and of each file of a batch.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "tools/kohost/memory_budget.h"
#include "tools/kohost/session.h"

namespace kohost {

struct ConvertOptions {
    SaveOptions save;
    bool replace = false;       // replace an existing output
    bool skipExisting = false;  // leave an existing output alone, as done by an earlier run
    bool paletteAlpha = false;  // let alpha go into a palette's reserved bytes
    MemoryBudget* budget = nullptr;  // a batch's shared budget; none for one file
};

struct ConvertResult {
    bool ok = false;
    bool skipped = false;  // the output existed and skipExisting left it alone
    std::string message;  // what was written, or what went wrong
    std::uintmax_t bytesIn = 0;
    std::uintmax_t bytesOut = 0;
};

class Arguments;

// The save options of 'convert' and 'batch': --rle, --force24, --handle PATH, --force,
// --palette-alpha.
ConvertOptions convertOptionsFrom(const Arguments& arguments);

// INPUT is a BMP (loaded through the module) or a PNG; the output is written to a
// temporary name beside it and renamed into place. A picture with pixels that are not
// opaque is written in 32 bits unless paletteAlpha is set. Every failure, an exception
// too, comes back as the result's message.
ConvertResult convertFile(const Session& session, const std::filesystem::path& input,
                          const std::filesystem::path& output, const ConvertOptions& options);

}  // namespace kohost
