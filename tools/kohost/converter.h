// Converting one picture file into a BMP file through the module: the work of
// 'convert', and of each file of a batch.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "tools/kohost/session.h"

namespace kohost {

struct ConvertOptions {
    SaveOptions save;
    bool replace = false;  // replace an existing output
    bool skipExisting = false;  // leave an existing output alone, as done by an earlier run
};

struct ConvertResult {
    bool ok = false;
    bool skipped = false;  // the output existed and skipExisting left it alone
    std::string message;  // what was written, or what went wrong
    std::uintmax_t bytesIn = 0;
    std::uintmax_t bytesOut = 0;
};

class Arguments;

// The save options of 'convert' and 'batch': --rle, --force24, --handle PATH, --force.
ConvertOptions convertOptionsFrom(const Arguments& arguments);

// INPUT is a BMP (loaded through the module) or a PNG; the output is written to a
// temporary name beside it and renamed into place.
ConvertResult convertFile(const Session& session, const std::filesystem::path& input,
                          const std::filesystem::path& output, const ConvertOptions& options);

}  // namespace kohost
