// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include <kobmp/kobmp.hpp>
#include "tests/support/host_fixture.h"

namespace kobmp {
namespace {

using refhost::ko_call;
using HostThreadsTest = test::HostTest;

// Each thread builds and tears down lists, blocks and images of its own.
void workload(int rounds) {
    // A round makes ten host calls, the number that callsPerRound has to match. Results are
    // ignored here; the test reads them from the log afterwards.
    for (int i = 0; i < rounds; ++i) {
        koValueCreate list{nullptr, 0, kotype::list, 0, 0, nullptr};
        ko_call(koNoHandle, kofn::valueCreate, &list);
        std::int32_t value = i;
        koValueCreate item{nullptr, 0x11050000, kotype::integer, 4, 1, &value};
        ko_call(koNoHandle, kofn::valueCreate, &item);
        koChildAdd add{list.value, koChildAddMode, 0, 0, 0, item.value};
        ko_call(koNoHandle, kofn::childAdd, &add);
        // The item is released while it is still in the list; both this call and the list's own
        // release at the end of the round must return 1.
        ko_call(koNoHandle, kofn::valueRelease, item.value);
        koMemoryRequest block{nullptr, 32};
        ko_call(koNoHandle, kofn::memory, &block);
        koImageCreate image{nullptr};
        ko_call(koImageService, kofn::imageCreate, &image);
        koImageSize size{image.image, PF_BGR24, 3, 3, 0};
        ko_call(koImageService, kofn::imageSize, &size);
        ko_call(koImageService, kofn::imageRelease, image.image);
        // A request that names a block with size 0 gives it back, where a null block with a size
        // allocates.
        koMemoryRequest free{block.block, 0};
        ko_call(koNoHandle, kofn::memory, &free);
        ko_call(koNoHandle, kofn::valueRelease, list.value);
    }
}

TEST_F(HostThreadsTest, ConcurrentCallsKeepTheCountsRight) {
    constexpr int threads = 8;
    constexpr int rounds = 200;
    constexpr long callsPerRound = 10;
    host().setLogLimit(threads * rounds * callsPerRound);  // every call stays in the log
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) workers.emplace_back(workload, rounds);
    // The threads have to be finished before the counts are read, since a running one would still
    // add calls.
    for (auto& worker : workers) worker.join();
    // 8 x 200 x 10 gives 16000 calls; an update lost between two threads would leave fewer.
    EXPECT_EQ(host().callCount(), threads * rounds * callsPerRound);
    EXPECT_EQ(host().log().size(), static_cast<std::size_t>(threads * rounds * callsPerRound));
    for (const auto& call : host().log()) ASSERT_EQ(call.result, 1) << call.decoded;
    EXPECT_EQ(errorCode(), 0);
}

}  // namespace
}  // namespace kobmp
