// SPDX-License-Identifier: MIT
// Windows' read-only attribute, which keeps a file from being written over or replaced.
#pragma once

#include <filesystem>

namespace fileutil {

// True for a file (not a folder) that has the read-only attribute on Windows; false
// elsewhere, where a file's permission bits do not keep a rename from replacing it.
bool isReadOnlyFile(const std::filesystem::path& file);

}  // namespace fileutil
