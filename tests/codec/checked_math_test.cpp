// SPDX-License-Identifier: MIT
#include "codec/checked_math.h"

#include <cstdint>
#include <gtest/gtest.h>

namespace kobmp {
namespace {

// Checks the codec's overflow-aware arithmetic at the ends of its ranges: the size check, the
// clamp to 32 bits, and the product and sum that stop at the largest 64-bit value. Both limits are
// 64-bit constants, so an argument such as int32Max + 1 is itself computed without overflow.
constexpr std::int64_t int32Max = 2147483647;
constexpr std::int64_t int64Max = 9223372036854775807;

TEST(CheckedMath, SizesFitFromZeroToTheLargest32BitValue) {
    EXPECT_TRUE(fitsSize32(0));
    EXPECT_TRUE(fitsSize32(int32Max));
    EXPECT_FALSE(fitsSize32(int32Max + 1));
    EXPECT_FALSE(fitsSize32(-1));
}

TEST(CheckedMath, ClampKeepsA32BitValueAndTakesTheNearestEndOtherwise) {
    EXPECT_EQ(clampToInt32(-5), -5);
    EXPECT_EQ(clampToInt32(int32Max), int32Max);
    EXPECT_EQ(clampToInt32(int32Max + 1), int32Max);
    EXPECT_EQ(clampToInt32(-int32Max - 1), -int32Max - 1);
    EXPECT_EQ(clampToInt32(-int32Max - 2), -int32Max - 1);
    EXPECT_EQ(clampToInt32(int64Max), int32Max);
}

TEST(CheckedMath, ProductSaturatesWhereItWouldPassThe64BitRange) {
    EXPECT_EQ(saturatingProduct(0, int64Max), 0);
    EXPECT_EQ(saturatingProduct(int64Max, 0), 0);
    EXPECT_EQ(saturatingProduct(int64Max, 1), int64Max);
    // int64Max is odd, so its half rounds down and doubling that gives int64Max - 1, which still
    // fits. One more in the factor passes the end, as the next line expects.
    EXPECT_EQ(saturatingProduct(int64Max / 2, 2), int64Max - 1);
    EXPECT_EQ(saturatingProduct(int64Max / 2 + 1, 2), int64Max);
    // The largest row of a file (2^33 bytes) times the largest height does not fit.
    EXPECT_EQ(saturatingProduct(std::int64_t{1} << 33, int32Max), int64Max);
    // 2^32 times 2^31 - 1 is 2^63 - 2^32, just inside the range, so the exact product is due.
    constexpr std::int64_t row = std::int64_t{1} << 32;
    EXPECT_EQ(saturatingProduct(row, int32Max), row * int32Max);
}

TEST(CheckedMath, SumSaturatesWhereItWouldPassThe64BitRange) {
    EXPECT_EQ(saturatingSum(0, int64Max), int64Max);
    EXPECT_EQ(saturatingSum(54, int64Max - 54), int64Max);
    EXPECT_EQ(saturatingSum(54, int64Max), int64Max);
    EXPECT_EQ(saturatingSum(54, 1000), 1054);
}

}  // namespace
}  // namespace kobmp
