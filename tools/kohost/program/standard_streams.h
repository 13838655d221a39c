// SPDX-License-Identifier: MIT
// "-" as a file name: standard input to read from, standard output to write to, both
// as bytes. While a picture goes to standard output nothing else may go there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kohost {

bool isStandardStream(const std::filesystem::path& name);

// All of standard input; false past 2 GiB, as for files, with the reason to follow
// "standard input: " in a message.
bool readStandardInput(std::vector<std::uint8_t>* bytes, std::string* error);
bool writeStandardOutput(std::string_view bytes, std::string* error);

// The line "OUTPUT: what was written", on standard output unless the picture went
// there; nothing when `quiet`.
void printConverted(bool quiet, const std::string& output, const std::string& message);

}  // namespace kohost
