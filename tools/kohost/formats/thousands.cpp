// SPDX-License-Identifier: MIT
#include "tools/kohost/formats/thousands.h"

namespace kohost {

std::string withThousands(std::size_t value) {
    std::string digits = std::to_string(value);
    // Working from the right, an insertion never shifts a position still to come: 1234567 gets
    // commas at 4, then 1.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<std::size_t>(at), 1, ',');
    }
    return digits;
}

}  // namespace kohost
