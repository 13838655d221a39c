// SPDX-License-Identifier: MIT
// --preserve-times: an output keeps its input's modification time, as a copy that
// keeps times does, so that tools that sort or sync by time see the picture's own.
#pragma once

#include <filesystem>
#include <string>

namespace kohost {

// Gives `output` the modification time of `input`; false with the reason.
bool copyModificationTime(const std::filesystem::path& input, const std::filesystem::path& output,
                          std::string* error);

}  // namespace kohost
