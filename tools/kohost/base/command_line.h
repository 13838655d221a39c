// SPDX-License-Identifier: MIT
// The command line as kohost reads it, and the paths it names. On Windows the wide
// command line is read, so that any file name arrives whole, and wildcards are expanded
// as Windows tools do (the shell leaves that to the program there); the arguments are
// then UTF-8 text, and become wide paths again through pathFromText.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kohost {

// The arguments after the program's name.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// A path from an argument's text, and a path as text for messages (both UTF-8).
std::filesystem::path pathFromText(const std::string& text);
std::string pathText(const std::filesystem::path& path);

// The last part of `file`'s name as it is stored on disk: on Windows, whose names
// ignore case, "photo.PNG" typed for photo.png gives photo.png; elsewhere as given.
std::filesystem::path nameOnDisk(const std::filesystem::path& file);

// Output names that name the same file: equal, or on Windows and macOS, equal but for
// case, as their file systems compare names.
std::filesystem::path::string_type sameFileKey(const std::filesystem::path& path);

}  // namespace kohost
