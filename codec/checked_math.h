// Sizes that come from a file or an image are formed in 64 bits, where no sum or
// product of 32-bit values can wrap, and are narrowed only after a range check.
#pragma once

#include <cstdint>
#include <limits>

namespace kobmp {

inline constexpr std::int64_t wide(std::int32_t value) { return value; }

inline constexpr bool fitsInt32(std::int64_t value) {
    return value >= std::numeric_limits<std::int32_t>::min() &&
           value <= std::numeric_limits<std::int32_t>::max();
}

// "offset within size, then the bytes left against the bytes needed": cannot wrap.
inline constexpr bool rangeWithin(std::int64_t offset, std::int64_t count, std::int64_t size) {
    return offset >= 0 && count >= 0 && offset <= size && count <= size - offset;
}

}  // namespace kobmp
