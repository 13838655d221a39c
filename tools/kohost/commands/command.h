// SPDX-License-Identifier: MIT
// kohost's commands. Each command's file holds its record: its options, its help and
// the function that runs it on the words after its name, already read by its options.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/kohost/base/arguments.h"
#include "tools/kohost/base/exit_status.h"
#include "tools/kohost/base/options.h"
#include "tools/kohost/limits/image_limit.h"

namespace kohost {

struct GlobalOptions {
    std::filesystem::path module;                 // the module to load
    std::optional<std::filesystem::path> store;   // settings file; none: memory only
    bool quiet = false;                           // errors only: no result lines, notes or progress
    std::uint64_t maxPixels = defaultImageLimit;  // pixels a picture may have; 0: none
};

struct Command {
    const char* name;
    const char* summary;  // its line in 'kohost --help'
    // Its help: the usage lines and what it does, then its options, then examples.
    const char* about;
    Options options;
    const char* examples;
    // Returns the exit status. The arguments hold no unknown option.
    int (*run)(const GlobalOptions& options, const Arguments& arguments);
};

extern const Command batchCommand;
extern const Command convertCommand;
extern const Command describeCommand;
extern const Command infoCommand;
extern const Command loadCommand;
extern const Command settingsCommand;

}  // namespace kohost
