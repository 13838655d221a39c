// kohost's commands. Each takes the words after its name and returns the exit status.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/kohost/program/exit_status.h"
#include "tools/kohost/session/image_limit.h"

namespace kohost {

struct GlobalOptions {
    std::filesystem::path module;                 // the module to load
    std::optional<std::filesystem::path> store;   // settings file; none: memory only
    bool quiet = false;                           // errors only: no result lines, notes or progress
    std::uint64_t maxPixels = defaultImageLimit;  // pixels a picture may have; 0: none
};

struct Command {
    const char* name;
    const char* summary;
    const char* help;  // usage, options and examples
    int (*run)(const GlobalOptions& options, const std::vector<std::string>& words);
};

const std::vector<Command>& commands();

int describeCommand(const GlobalOptions& options, const std::vector<std::string>& words);
int infoCommand(const GlobalOptions& options, const std::vector<std::string>& words);
int loadCommand(const GlobalOptions& options, const std::vector<std::string>& words);
int convertCommand(const GlobalOptions& options, const std::vector<std::string>& words);
int batchCommand(const GlobalOptions& options, const std::vector<std::string>& words);
int settingsCommand(const GlobalOptions& options, const std::vector<std::string>& words);

}  // namespace kohost
