// Replaces a file's contents so that readers see the old file or the new one, never a
// part: the new contents go to a file beside it, are flushed, and renamed over it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace refhost::detail {

bool replaceFileAtomically(const std::filesystem::path& file, std::string_view contents,
                           std::string* error);

// The whole file; false with the reason, and `missing` set when it does not exist.
bool readWholeFile(const std::filesystem::path& file, std::string& contents, bool& missing,
                   std::string* error);

}  // namespace refhost::detail
