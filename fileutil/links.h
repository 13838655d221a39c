// SPDX-License-Identifier: MIT
// Symbolic links followed to the file they name, so that a file written through a link
// replaces the file it points to, in that file's folder, and the link stays a link: as
// editors and cp write through links.
#pragma once

#include <filesystem>
#include <string>

namespace fileutil {

// The path the links end at: `path` itself when it is no link. On Linux the end may not
// exist (a link to a file not yet made); on Windows a link whose file cannot be opened
// is refused. False with the reason for a chain of more than 40 links or a link that
// cannot be read.
bool followLinks(const std::filesystem::path& path, std::filesystem::path* target,
                 std::string* error);

}  // namespace fileutil
