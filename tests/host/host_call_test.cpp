// SPDX-License-Identifier: MIT
#include "host/host_call.h"

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <gtest/gtest.h>

#include <kobmp/kobmp.hpp>
#include "host/host_services.h"
#include "tests/support/host_fixture.h"

namespace kobmp {
namespace {

// Without a host function, as before the host has installed one.
class NoHostTest : public test::HostTest {
protected:
    // The base class goes first, so that the function is taken away last and the test starts
    // without one.
    void SetUp() override {
        HostTest::SetUp();
        installHostFunction(nullptr);
    }
    // Puts the reference host's function back before the base class cleans up, so that neither it
    // nor a later test runs without a host.
    void TearDown() override {
        installHostFunction(refhost::ko_call);
        HostTest::TearDown();
    }
};

// The capacity counts characters and includes the final zero: with 10, nine characters of the
// message are kept, "Open erro", and the zero lands in buffer[9]. buffer[10] must stay untouched
// although the array is longer.
TEST_F(NoHostTest, WideErrorTextIsCutToTheCapacity) {
    wchar_t buffer[16];
    std::wmemset(buffer, L'#', 16);
    koErrorText query{0, buffer, 10};
    EXPECT_EQ(callHost(koNoHandle, kofn::errorTextWide, &query), 2);
    EXPECT_EQ(query.code, 2);
    EXPECT_EQ(std::wstring(buffer), L"Open erro");
    EXPECT_EQ(buffer[10], L'#');
}

TEST_F(NoHostTest, NarrowErrorTextIsTheWholeMessageWhenItFits) {
    char buffer[64];
    koErrorText query{0, buffer, sizeof buffer};
    EXPECT_EQ(callHost(koNoHandle, kofn::errorTextNarrow, &query), 2);
    EXPECT_STREQ(buffer, "Open error. No ko_call function found.");
}

// Capacity 0, a null buffer and a null query are all accepted. The answer is 2 each time, the code
// is stored where there is a query, and no text is written.
TEST_F(NoHostTest, ErrorTextWithoutRoomStoresOnlyTheCode) {
    wchar_t buffer[4] = {L'x', L'x', L'x', L'x'};
    koErrorText noRoom{0, buffer, 0};
    EXPECT_EQ(callHost(koNoHandle, kofn::errorTextWide, &noRoom), 2);
    EXPECT_EQ(noRoom.code, 2);
    EXPECT_EQ(buffer[0], L'x');

    koErrorText noBuffer{0, nullptr, 10};
    EXPECT_EQ(callHost(koNoHandle, kofn::errorTextWide, &noBuffer), 2);
    EXPECT_EQ(noBuffer.code, 2);

    EXPECT_EQ(callHost(koNoHandle, kofn::errorTextNarrow, nullptr), 2);
}

// errno is cleared before each call, so that every EINVAL is known to come from the call just made
// and not from the one before.
TEST_F(NoHostTest, EveryOtherCallFailsWithEinval) {
    errno = 0;
    EXPECT_EQ(host::allocateBlock(16), nullptr);
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    wchar_t text[8];
    EXPECT_FALSE(host::readProperty(L"default/bmp/enablerle", text, 8));
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    koImage* image = nullptr;
    EXPECT_FALSE(host::createImage(&image));
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    koVariant* value = nullptr;
    EXPECT_FALSE(host::createList(&value));
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(host().callCount(), 0) << "nothing may reach a host that was never installed";
}

using HostCallTest = test::HostTest;

TEST_F(HostCallTest, InstalledHostFunctionGetsTheCallUnchanged) {
    void* block = host::allocateBlock(62);
    ASSERT_NE(block, nullptr);
    // The log is copied before the block is freed, so it holds the allocation alone. Freeing the
    // block through freeHostBlock hands it back to the host, which answers 1.
    const auto log = host().log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].handle, koNoHandle);
    EXPECT_EQ(log[0].code, kofn::memory);
    EXPECT_EQ(freeHostBlock(block), 1);
}

}  // namespace
}  // namespace kobmp
