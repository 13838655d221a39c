// SPDX-License-Identifier: MIT
// A count of bytes as kohost's messages write it.
#pragma once

#include <cstddef>
#include <string>

namespace kohost {

// "12,345"
std::string withThousands(std::size_t value);

}  // namespace kohost
