// SPDX-License-Identifier: MIT
// Why the module refused a BMP file, in the words kohost prints.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kohost {

class Session;

// Why the module did not load this BMP file: the error that stands, and how to allow
// more when the host refused the picture for its size.
std::string bmpRefusal(const Session& session, const std::vector<std::uint8_t>& file);

}  // namespace kohost
