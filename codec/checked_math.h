// SPDX-License-Identifier: MIT
// Sizes that come from a file or an image are formed in 64 bits, where no sum or
// product of 32-bit values can wrap, and are narrowed only after a range check.
#pragma once

#include <cstdint>
#include <limits>

namespace kobmp {

inline constexpr std::int64_t wide(std::int32_t value) { return value; }

inline constexpr std::int64_t int32Minimum = std::numeric_limits<std::int32_t>::min();
inline constexpr std::int64_t int32Maximum = std::numeric_limits<std::int32_t>::max();
inline constexpr std::int64_t int64Maximum = std::numeric_limits<std::int64_t>::max();

inline constexpr bool fitsInt32(std::int64_t value) {
    return value >= int32Minimum && value <= int32Maximum;
}

// A size that the signed 32-bit fields and lengths can hold: a file's bfSize and the
// length of its output slot, a host block, an index map.
inline constexpr bool fitsSize32(std::int64_t size) { return size >= 0 && size <= int32Maximum; }

// The nearest 32-bit value, for what must be 32-bit: message arguments, settings.
inline constexpr std::int32_t clampToInt32(std::int64_t value) {
    if (fitsInt32(value)) return static_cast<std::int32_t>(value);
    return static_cast<std::int32_t>(value < 0 ? int32Minimum : int32Maximum);
}

// a × b for a and b of 0 or more, or the largest 64-bit value where the product would
// pass it: for sizes whose comparison with a smaller one is all that matters.
inline constexpr std::int64_t saturatingProduct(std::int64_t a, std::int64_t b) {
    if (a != 0 && b > int64Maximum / a) return int64Maximum;
    return a * b;
}

// a + b for a and b of 0 or more, or the largest 64-bit value where the sum would pass
// it: an offset past a saturated size stays saturated.
inline constexpr std::int64_t saturatingSum(std::int64_t a, std::int64_t b) {
    if (b > int64Maximum - a) return int64Maximum;
    return a + b;
}

// "offset within size, then the bytes left against the bytes needed": cannot wrap.
inline constexpr bool rangeWithin(std::int64_t offset, std::int64_t count, std::int64_t size) {
    return offset >= 0 && count >= 0 && offset <= size && count <= size - offset;
}

}  // namespace kobmp
