// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <kobmp/kobmp.hpp>
#include "host/error_report.h"
#include "tests/support/host_fixture.h"

namespace kobmp {
namespace {

using refhost::ko_call;

// Arms faults in the host and checks which later call fails, what error it leaves behind and how
// it is logged. allocate() is the probe: it sends one memory request through ko_call, returns the
// host's result and records a block only when one was handed out. TearDown gives those blocks back
// before the base fixture's own teardown.
class HostFaultsTest : public test::HostTest {
protected:
    void TearDown() override {
        for (void* block : blocks) host().freeBlock(block);
        HostTest::TearDown();
    }
    std::int32_t allocate() {
        koMemoryRequest request{nullptr, 16};
        const std::int32_t result = ko_call(koNoHandle, kofn::memory, &request);
        if (request.block != nullptr) blocks.push_back(request.block);
        return result;
    }
    std::vector<void*> blocks;
};

TEST_F(HostFaultsTest, TheNthCallFromNowFailsOnce) {
    allocate();
    // Counting starts here, not at the first call of the test: allocate is 1, the report is 2 and
    // the next allocate is 3. The message therefore says call 3, while the log, which also holds
    // the call made before, has it as the fourth entry.
    host().failNthCall(3);
    EXPECT_EQ(allocate(), 1);
    reportError(koerr::invalidData, L"[kobmp] counted too");
    EXPECT_EQ(allocate(), 0);
    EXPECT_EQ(errorCode(), koerr::noMemory);
    EXPECT_EQ(errorMessage(), L"refhost: injected failure of call 3 (memory)");
    EXPECT_EQ(blocks.size(), 2u) << "the failed call allocated nothing";
    EXPECT_EQ(allocate(), 1) << "the fault is spent";
    const auto log = host().log();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[3].result, 0);
    EXPECT_EQ(log[3].decoded, "memory alloc size=16") << "a failed call is logged with its record";
}

TEST_F(HostFaultsTest, EveryCallOfACodeFailsUntilCleared) {
    host().failCode(kofn::memory);
    EXPECT_EQ(allocate(), 0);
    EXPECT_EQ(errorMessage(), L"refhost: injected failure of call 1 (memory)");
    EXPECT_EQ(allocate(), 0);
    EXPECT_EQ(errorMessage(), L"refhost: injected failure of call 2 (memory)");
    koImageCreate create{nullptr};
    EXPECT_EQ(ko_call(koImageService, kofn::imageCreate, &create), 1) << "other codes are served";
    host().releaseImage(create.image);
    host().clearFaults();
    EXPECT_EQ(allocate(), 1);
}

TEST_F(HostFaultsTest, AnInjectedReportFailureBecomesTheError) {
    reportError(koerr::invalidData, L"[kobmp] standing");
    // The standing report was call 1 of the test, so the one that fails is call 2.
    host().failCode(kofn::errorReportWide);
    EXPECT_EQ(reportError(koerr::invalidArgument, L"[kobmp] lost"), 0);
    EXPECT_EQ(errorCode(), koerr::noMemory);
    EXPECT_EQ(errorMessage(), L"refhost: injected failure of call 2 (error report wide)");
}

TEST_F(HostFaultsTest, InsideABracketTheInjectedFailureKeepsTheStandingError) {
    reportError(koerr::invalidData, L"[kobmp] standing");
    // The bracket's opening is host call 1, which leaves the allocation as call 2.
    host().failNthCall(2);
    {
        ErrorBracket bracket;
        EXPECT_EQ(allocate(), 0);
    }
    EXPECT_EQ(errorCode(), koerr::invalidData);
}

TEST_F(HostFaultsTest, NonPositiveNCancelsAndResetClearsFaults) {
    host().failNthCall(1);
    host().failNthCall(0);
    EXPECT_EQ(allocate(), 1);
    host().failNthCall(1);
    host().failCode(kofn::memory);
    host().reset();
    EXPECT_EQ(allocate(), 1);
    // The reset also restarts the call count, so only the last allocation is counted.
    EXPECT_EQ(host().callCount(), 1);
}

}  // namespace
}  // namespace kobmp
