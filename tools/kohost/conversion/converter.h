// SPDX-License-Identifier: MIT
// Converting one picture file into another: the work of 'convert', of 'load', and of
// each file of a batch. BMP goes through the module; the other types through the
// platform's picture libraries (picture_file.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "fileutil/atomic_file.h"
#include "tools/kohost/conversion/carry_over.h"
#include "tools/kohost/conversion/output_name.h"
#include "tools/kohost/conversion/shaping.h"
#include "tools/kohost/formats/picture_file.h"
#include "tools/kohost/formats/picture_type.h"
#include "tools/kohost/limits/memory_budget.h"
#include "tools/kohost/session/bmp_requests.h"
#include "tools/kohost/session/session.h"

namespace kohost {

struct ConvertOptions {
    SaveOptions save;
    bool replace = false;            // replace an existing output
    bool skipExisting = false;       // leave an existing output alone, as done by an earlier run
    bool paletteAlpha = false;       // let alpha go into a palette's reserved bytes
    MemoryBudget* budget = nullptr;  // a batch's shared budget; none for one file
    std::optional<PictureType> outputType;  // --to; without it, the output's extension
    WriteOptions write;                     // -q
    CarryOptions carry;                     // --keep-orientation, --keep-values
    ShapeOptions shape;                     // --background, --gray, --colors, --palette, --strip
    bool preserveTimes = false;  // --preserve-times: set by the command once the output is in place
    int frame = 0;               // --frame N: the frame or page, from 0
    // 'load': the input must be a BMP, loaded in this pixel format (0: its own).
    bool bmpInputOnly = false;
    std::int32_t loadFormat = 0;
    // A batch flushes its folder once at the end rather than after every file.
    fileutil::FolderSync folderSync = fileutil::FolderSync::now;
    // --no-sync: the output is flushed by nobody (fileutil::Durability).
    fileutil::Durability durability = fileutil::Durability::durable;
    // A batch flushes and renames each output off the converting thread: the result's
    // `pending` then holds the written file, which finishFile completes.
    bool leavePending = false;
};

struct ConvertResult {
    bool ok = false;
    bool skipped = false;  // the output existed and skipExisting left it alone
    std::string message;   // what was written, or what went wrong
    std::uintmax_t bytesIn = 0;
    std::uintmax_t bytesOut = 0;
    fileutil::PendingFile pending;  // with leavePending: the output, still to be finished
};

class Arguments;

// The options of 'convert', 'load' and 'batch': --rle, --force24, --handle PATH,
// --force, --palette-alpha, --to TYPE, -q N, --keep-orientation, --keep-values,
// --frame N, --no-sync. False with a message when --to, -q or --frame is wrong.
bool convertOptionsFrom(const Arguments& arguments, ConvertOptions* options, std::string* error);

// Tells the user, on standard error, when the --handle PATH has nothing stored: its
// saves then use the default settings, which a mistyped PATH would otherwise hide.
void noteHandleDefaults(const Session& session, const ConvertOptions& options);

// INPUT's type comes from its content. The output is written to a temporary name
// beside it and renamed into place; "-" reads standard input or writes standard output.
// A BMP written from a picture with pixels that are not opaque has 32 bits unless
// paletteAlpha is set. Every failure, an exception too, comes back as the result's
// message.
ConvertResult convertFile(const Session& session, const std::filesystem::path& input,
                          const OutputName& output, const ConvertOptions& options);
// The same with OUTPUT's name looked at here (outputNameOf), for each file of a batch.
ConvertResult convertFile(const Session& session, const std::filesystem::path& input,
                          const std::filesystem::path& output, const ConvertOptions& options);

}  // namespace kohost
