// SPDX-License-Identifier: MIT
// Whether two names reach one file: by the file itself (device and inode, or a Windows
// volume and file ID), links followed, so that a hard link, a symbolic link or another
// spelling of a path is the file it names. Names of files not made yet are the same
// when they would be made in one folder under one name.
#pragma once

#include <filesystem>

namespace fileutil {

bool sameFile(const std::filesystem::path& first, const std::filesystem::path& second);

}  // namespace fileutil
