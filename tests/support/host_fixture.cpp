// SPDX-License-Identifier: MIT
#include "tests/support/host_fixture.h"

#include <kobmp/kobmp.hpp>
#include "module/module_entry.h"
#include "platform/heap.h"

namespace kobmp::test {

// Installs the reference host through the module entry before a test and compares the counts of
// live objects and allocations afterwards with those at the start. The baselines are taken last in
// SetUp(), so whatever resetting and installing leave alive is not counted as a leak.
void HostTest::SetUp() {
    host().reset();
    host().setLogging(true);  // tests watch the calls
    koInstallHost install{refhost::ko_call};
    ASSERT_EQ(moduleEntry(koNoHandle, kofn::installHost, &install), 1);
    platform::heapFailAllocation(0);
    host().clearLog();
    liveAtStart_ = host().live();
    heapAtStart_ = platform::heapLiveAllocations();
}

void HostTest::TearDown() {
    platform::heapFailAllocation(0);
    host().clearFaults();
    const refhost::LiveCounts live = host().live();
    // EXPECT rather than ASSERT, so one leaking kind does not hide the others.
    EXPECT_EQ(live.blocks, liveAtStart_.blocks) << "host memory blocks leaked";
    EXPECT_EQ(live.values, liveAtStart_.values) << "host values leaked";
    EXPECT_EQ(live.images, liveAtStart_.images) << "host images leaked";
    EXPECT_EQ(platform::heapLiveAllocations(), heapAtStart_) << "module heap allocations leaked";
}

std::int32_t HostTest::entry(std::uintptr_t handle, std::uint32_t code, void* record) {
    return moduleEntry(handle, code, record);
}

}  // namespace kobmp::test
