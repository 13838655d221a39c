// SPDX-License-Identifier: MIT
// The fixture of every in-process test: a fresh reference host installed into the
// module's code, and a check at the end that nothing the test made was leaked.
#pragma once

#include <cstdint>
#include <gtest/gtest.h>

#include <kobmp/refhost.h>

namespace kobmp::test {

class HostTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    refhost::Host& host() { return refhost::Host::instance(); }

    // A request to the module entry, as a host makes it.
    std::int32_t entry(std::uintptr_t handle, std::uint32_t code, void* record);

    // The error that stands on this thread.
    std::int32_t errorCode() { return host().currentError().code; }
    std::wstring errorMessage() { return host().currentError().message; }

    // The objects alive now are the new baseline of the leak check: for a test that
    // made the host refuse a release, whose object then rightly stays.
    void acceptLiveObjects() { liveAtStart_ = host().live(); }

private:
    refhost::LiveCounts liveAtStart_;
    long heapAtStart_ = 0;
};

}  // namespace kobmp::test
