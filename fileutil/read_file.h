// SPDX-License-Identifier: MIT
// A file read whole through one open, refusing what is not a regular file: a FIFO
// would wait for a writer, a device may never end. Standard input is the caller's.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace fileutil {

struct ReadFailure {
    enum class Kind {
        none,
        missing,     // no such file: `why` says so in the system's words
        folder,      // a folder
        notRegular,  // `why` names its kind: "a FIFO (named pipe)", "a character device"
        tooLarge,    // more than the limit
        cannotOpen,  // `why` in the system's words: "permission denied"
        cannotRead,
    };
    Kind kind = Kind::none;
    std::string why;
};

// The whole file, at most `limit` bytes; false with what went wrong.
bool readRegularFile(const std::filesystem::path& file, std::uintmax_t limit,
                     std::vector<std::uint8_t>* bytes, ReadFailure* failure);

}  // namespace fileutil
