// "-" as a file name: standard input to read from, standard output to write to, both
// as bytes. While a picture goes to standard output nothing else may go there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kohost {

bool isStandardStream(const std::filesystem::path& name);

// All of standard input; false with a message past 2 GiB, as for files.
bool readStandardInput(std::vector<std::uint8_t>* bytes, std::string* error);
bool writeStandardOutput(const std::vector<std::uint8_t>& bytes, std::string* error);

}  // namespace kohost
