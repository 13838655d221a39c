// SPDX-License-Identifier: MIT
// A picture read from standard input ("-"), as far as its headers say it can matter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kohost {

// All of standard input that its first bytes let matter (streamBound); false past
// 2 GiB, as for files, with the reason to follow "standard input: " in a message.
bool readStandardInput(std::vector<std::uint8_t>* bytes, std::string* error);

}  // namespace kohost
