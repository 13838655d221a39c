#include <cstdint>
#include <gtest/gtest.h>

#include <kobmp/kobmp.hpp>
#include "tests/support/host_fixture.h"

namespace kobmp {
namespace {

using refhost::ko_call;
using HostMemoryTest = test::HostTest;

TEST_F(HostMemoryTest, NewBlocksAreFilledWithThePatternAndCounted) {
    const long before = host().live().blocks;
    koMemoryRequest request{nullptr, 62};
    ASSERT_EQ(ko_call(koNoHandle, kofn::memory, &request), 1);
    ASSERT_NE(request.block, nullptr);
    const auto* bytes = static_cast<const std::uint8_t*>(request.block);
    for (int i = 0; i < 62; ++i) ASSERT_EQ(bytes[i], 0xCD) << "byte " << i;
    EXPECT_EQ(host().live().blocks, before + 1);

    koMemoryRequest release{request.block, 0};
    EXPECT_EQ(ko_call(koNoHandle, kofn::memory, &release), 1);
    EXPECT_EQ(host().live().blocks, before);
}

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
    host().clearError();
    EXPECT_EQ(ko_call(koNoHandle, kofn::memory, &release), 0);
    EXPECT_EQ(errorMessage(), L"refhost: memory: unknown block");
}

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
