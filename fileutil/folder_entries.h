// SPDX-License-Identifier: MIT
// The entries of a folder, read with the calls that take any length of path: on Windows
// the wide calls on the `\\?\` form of the folder's absolute path, so that a folder
// whose path is 260 characters or more is read like any other.
#pragma once

#include <filesystem>
#include <system_error>
#include <vector>

namespace fileutil {

struct FolderEntry {
    enum class Kind { file, folder, other };
    std::filesystem::path path;  // the folder as given, joined with the entry's name
    Kind kind = Kind::other;     // of what the entry names, links followed
    bool link = false;           // the entry itself is a symbolic link (or a junction)
};

// The path in the form the system's calls take at any length: on Windows absolute,
// with `\\?\` (or `\\?\UNC\` for a share) in front and backslashes only; elsewhere
// unchanged.
std::filesystem::path longPath(const std::filesystem::path& path);

// The entries of `folder` but "." and "..", in the order the system gives them; false
// with `failed` set when the folder cannot be read.
bool readFolder(const std::filesystem::path& folder, std::vector<FolderEntry>* entries,
                std::error_code* failed);

}  // namespace fileutil
