// Converting one picture file into another: the work of 'convert', of 'load', and of
// each file of a batch. BMP goes through the module; the other types through the
// platform's picture libraries (picture_file.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "tools/kohost/picture_file.h"
#include "tools/kohost/picture_type.h"
#include "tools/kohost/session.h"

namespace kohost {

struct ConvertOptions {
    SaveOptions save;
    bool replace = false;                    // replace an existing output
    std::optional<PictureType> outputType;   // --to; without it, the output's extension
    WriteOptions write;                      // -q
    // 'load': the input must be a BMP, loaded in this pixel format (0: its own).
    bool bmpInputOnly = false;
    std::int32_t loadFormat = 0;
};

struct ConvertResult {
    bool ok = false;
    std::string message;  // what was written, or what went wrong
    std::uintmax_t bytesIn = 0;
    std::uintmax_t bytesOut = 0;
};

class Arguments;

// The options of 'convert', 'load' and 'batch': --rle, --force24, --handle PATH,
// --force, --to TYPE, -q N. False with a message when --to or -q is wrong.
bool convertOptionsFrom(const Arguments& arguments, ConvertOptions* options, std::string* error);

// The type OUTPUT gets: --to, else its extension; "-" needs --to. False with a message
// that lists the types when there is none.
bool outputTypeFor(const std::filesystem::path& output, const ConvertOptions& options,
                   PictureType* type, std::string* error);

// INPUT's type comes from its content. The output is written to a temporary name
// beside it and renamed into place; "-" reads standard input or writes standard output.
ConvertResult convertFile(const Session& session, const std::filesystem::path& input,
                          const std::filesystem::path& output, const ConvertOptions& options);

}  // namespace kohost
