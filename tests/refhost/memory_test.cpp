// SPDX-License-Identifier: MIT
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>

#include <kobmp/kobmp.hpp>
#include "tests/support/host_fixture.h"

namespace kobmp {
namespace {

using refhost::ko_call;
using HostMemoryTest = test::HostTest;

// Small blocks come from the heap, blocks of 4 MB and more are mappings of their own;
// both are counted, poisoned on request and given back whole.
class BlockSizeTest : public HostMemoryTest, public ::testing::WithParamInterface<std::int32_t> {};

// One entry does both jobs: a null block with a size asks for memory, a block with size 0 gives it
// back. The live count must rise by exactly one in between and then fall to where it began.
TEST_P(BlockSizeTest, NewBlocksArePoisonedOnRequestAndCounted) {
    const std::int32_t size = GetParam();
    host().setPoison(0xCD);
    const long before = host().live().blocks;
    koMemoryRequest request{nullptr, size};
    ASSERT_EQ(ko_call(koNoHandle, kofn::memory, &request), 1);
    ASSERT_NE(request.block, nullptr);
    const auto* bytes = static_cast<const std::uint8_t*>(request.block);
    // The stride is a little under 4096, so a check lands in each 4 KB stretch without reading
    // millions of bytes one by one. It can miss the tail: for 62 bytes the loop looks at byte 0
    // alone, hence the separate check of the last byte.
    for (std::int32_t i = 0; i < size; i += 4093) ASSERT_EQ(bytes[i], 0xCD) << "byte " << i;
    EXPECT_EQ(bytes[size - 1], 0xCD);
    EXPECT_EQ(host().live().blocks, before + 1);

    koMemoryRequest release{request.block, 0};
    EXPECT_EQ(ko_call(koNoHandle, kofn::memory, &release), 1);
    EXPECT_EQ(host().live().blocks, before);
}

// The sizes stand on both sides of the 4 MB limit: 4194303 is the last size below it, 4194304 the
// first on it. 9437189 is no multiple of a page, so its last byte lies in a partly used one.
INSTANTIATE_TEST_SUITE_P(Sizes, BlockSizeTest,
                         ::testing::Values(62, (4 << 20) - 1, 4 << 20, (9 << 20) + 5));

TEST_F(HostMemoryTest, WithoutPoisonALargeBlockIsUsableWhole) {
    void* block = host().allocateBlock((6 << 20) + 3);
    ASSERT_NE(block, nullptr);
    // Touches all 6291459 bytes, so a mapping rounded down to whole pages would show here.
    std::memset(block, 0x5A, (6 << 20) + 3);
    host().freeBlock(block);
}

// Null with size 0 counts as a request, not a release. Two live empty blocks must differ in
// address, or giving back the first would also take away the second.
TEST_F(HostMemoryTest, AnEmptyBlockHasAnAddressOfItsOwn) {
    koMemoryRequest first{nullptr, 0};
    koMemoryRequest second{nullptr, 0};
    ASSERT_EQ(ko_call(koNoHandle, kofn::memory, &first), 1);
    ASSERT_EQ(ko_call(koNoHandle, kofn::memory, &second), 1);
    EXPECT_NE(first.block, second.block);
    host().freeBlock(first.block);
    host().freeBlock(second.block);
}

TEST_F(HostMemoryTest, NegativeSizeFails) {
    koMemoryRequest request{nullptr, -1};
    EXPECT_EQ(ko_call(koNoHandle, kofn::memory, &request), 0);
    EXPECT_EQ(request.block, nullptr);
    EXPECT_EQ(errorCode(), koerr::invalidArgument);
    EXPECT_EQ(errorMessage(), L"refhost: memory: negative size -1");
}

TEST_F(HostMemoryTest, UnknownAndTwiceFreedBlocksFailCleanly) {
    int notABlock = 0;
    koMemoryRequest unknown{&notABlock, 0};
    EXPECT_EQ(ko_call(koNoHandle, kofn::memory, &unknown), 0);
    EXPECT_EQ(errorCode(), koerr::invalidArgument);
    EXPECT_EQ(errorMessage(), L"refhost: memory: unknown block");

    void* block = host().allocateBlock(8);
    koMemoryRequest release{block, 0};
    EXPECT_EQ(ko_call(koNoHandle, kofn::memory, &release), 1);
    // Without this, the message checked below could be left over from the earlier unknown block.
    host().clearError();
    EXPECT_EQ(ko_call(koNoHandle, kofn::memory, &release), 0);
    EXPECT_EQ(errorMessage(), L"refhost: memory: unknown block");
}

// A record with both a block and a size is neither a request nor a release, and there is no
// resizing. The block stays live after the refusal, so the test still has to free it.
TEST_F(HostMemoryTest, ABlockGivenBackWithASizeIsRefusedAndKept) {
    void* block = host().allocateBlock(8);
    const long before = host().live().blocks;
    koMemoryRequest request{block, 8};
    EXPECT_EQ(ko_call(koNoHandle, kofn::memory, &request), 0);
    EXPECT_EQ(errorCode(), koerr::invalidArgument);
    EXPECT_EQ(host().live().blocks, before);
    host().freeBlock(block);
}

TEST_F(HostMemoryTest, NullRecordFails) {
    EXPECT_EQ(ko_call(koNoHandle, kofn::memory, nullptr), 0);
    EXPECT_EQ(errorMessage(), L"refhost: memory: null record");
}

}  // namespace
}  // namespace kobmp
