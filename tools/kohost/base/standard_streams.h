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

// The first bytes of a picture that arrives as a stream (standard input), by which the
// rest of the stream is bounded before it is read.
inline constexpr std::size_t streamHeadBytes = 65536;

// How many bytes of a stream can matter, from its first bytes `head`; false with the
// reason when none should be read.
using StreamBound = bool (*)(const std::vector<std::uint8_t>& head, std::uint64_t* bound,
                             std::string* error);

// All of standard input that `bound` lets matter, from its head; false past 2 GiB, as
// for files, with the reason to follow "standard input: " in a message.
bool readBoundedStandardInput(StreamBound bound, std::vector<std::uint8_t>* bytes,
                              std::string* error);
bool writeStandardOutput(std::string_view bytes, std::string* error);

// The line "OUTPUT: what was written", on standard output unless the picture went
// there; nothing when `quiet`.
void printConverted(bool quiet, const std::string& output, const std::string& message);

}  // namespace kohost
