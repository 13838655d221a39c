// Converting one picture file into a BMP file through the module: the work of
// 'convert', and of each file of a batch.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "refhost/atomic_file.h"
#include "tools/kohost/session.h"

namespace kohost {

struct ConvertOptions {
    SaveOptions save;
    bool replace = false;  // replace an existing output
    // A batch flushes its folder once at the end rather than after every file.
    refhost::FolderSync folderSync = refhost::FolderSync::now;
};

struct ConvertResult {
    bool ok = false;
    std::string message;  // what was written, or what went wrong
    std::uintmax_t bytesIn = 0;
    std::uintmax_t bytesOut = 0;
};

class Arguments;

// The save options of 'convert' and 'batch': --rle, --force24, --handle PATH, --force.
ConvertOptions convertOptionsFrom(const Arguments& arguments);

// Tells the user, on standard error, when the --handle PATH has nothing stored: its
// saves then use the default settings, which a mistyped PATH would otherwise hide.
void noteHandleDefaults(const Session& session, const ConvertOptions& options);

// INPUT is a BMP (loaded through the module) or a PNG; the output is written to a
// temporary name beside it and renamed into place.
ConvertResult convertFile(const Session& session, const std::filesystem::path& input,
                          const std::filesystem::path& output, const ConvertOptions& options);

}  // namespace kohost
