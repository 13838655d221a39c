// SPDX-License-Identifier: MIT
#include <functional>
#include <gtest/gtest.h>
#include <string>

#include <kobmp/kobmp.hpp>
#include "host/error_report.h"
#include "tests/support/host_fixture.h"

namespace kobmp {
namespace {

using refhost::ko_call;
using HostCallLogTest = test::HostTest;

// Makes one call of each kind and compares its log entry with the expected text. The calls need
// not succeed: the result they return only has to equal the one logged.
TEST_F(HostCallLogTest, EachCallIsDecoded) {
    std::int32_t integer = 1;
    koImage* image = host().createImage();
    koVariant* list = host().createList();
    void* block = host().allocateBlock(4);
    host().setProperty(L"default/bmp/enablerle", L"1");
    wchar_t text[8];
    koMemoryRequest alloc{nullptr, 62};
    // This request frees the block allocated above, so that block is not released again at the
    // end. The request before it allocates 62 bytes and leaves its block in alloc.block.
    koMemoryRequest release{block, 0};
    koValueCreate create{nullptr, 0x11050000, kotype::integer, 4, 1, &integer};
    koChildFind find{list, koChildFindMode, 0x11050001, 0, 0, nullptr};
    koValueRead read{nullptr, 0, kotype::integer, 4, 1, &integer, 4};
    koPropertyRead property{L"default/bmp/enablerle", text, 8};
    koPropertyWrite write{L"viewer/bmp/force24bpp", L"0"};
    // Formats are logged by number: PF_BGR24 appears as 7 and PF_GRAY8 as 1. The conversion below
    // names one image as both source and target, which the log shows as "in place".
    koImageSize size{image, PF_BGR24, 2, 3, 0};
    koImageConvert convert{image, image, PF_GRAY8, 2, 3, 0};
    koErrorText query{0, nullptr, 0};
    const struct {
        std::uintptr_t handle;
        std::uint32_t code;
        void* record;
        const char* decoded;
    } calls[] = {
        {koNoHandle, kofn::memory, &alloc, "memory alloc size=62"},
        {koNoHandle, kofn::memory, &release, "memory free"},
        {koNoHandle, kofn::valueCreate, &create,
         "value create id=0x11050000 type=1 size=4 count=1 value=1"},
        {koNoHandle, kofn::childFind, &find, "child find id=0x11050001"},
        {koNoHandle, kofn::valueRead, &read, "value read type=1 size=4 count=1 destination=4"},
        {koPropertyStore, kofn::propertyRead, &property,
         "property read 'default/bmp/enablerle' capacity=8"},
        {koPropertyStore, kofn::propertyWrite, &write,
         "property write 'viewer/bmp/force24bpp' text='0'"},
        {koImageService, kofn::imageSize, &size, "image size format=7 width=2 height=3"},
        {koImageService, kofn::imageConvert, &convert,
         "image convert format=1 width=2 height=3 in place"},
        {koNoHandle, kofn::errorTextWide, &query, "error text wide capacity=0"},
        {koNoHandle, kofn::errorBracketOpen, nullptr, "error bracket open"},
        {koNoHandle, kofn::errorBracketClose, nullptr, "error bracket close"},
        {koNoHandle, kofn::detachNotice, nullptr, "detach notice"},
        {koNoHandle, kofn::memory, nullptr, "memory (null record)"},
        {koImageService, 0x11049999, nullptr, "unknown function 0x11049999 on handle 0xFFFF1104"},
    };
    for (const auto& call : calls) {
        // Clearing before each call makes log[0] the entry of that call and lets the size check
        // catch a call that logs twice or not at all.
        host().clearLog();
        const std::int32_t result = ko_call(call.handle, call.code, call.record);
        const auto log = host().log();
        ASSERT_EQ(log.size(), 1u) << call.decoded;
        EXPECT_EQ(log[0].handle, call.handle);
        EXPECT_EQ(log[0].code, call.code);
        EXPECT_EQ(log[0].result, result);
        EXPECT_EQ(log[0].decoded, call.decoded);
    }
    // The calls in the table filled in alloc.block and create.value, so the test now owns both and
    // gives them back along with the list and the image it made.
    host().freeBlock(alloc.block);
    host().releaseValue(create.value);
    host().releaseValue(list);
    host().releaseImage(image);
}

// The log holds the message after formatting, so "%i" with 3 reads "format=3". The error code is
// written in decimal: 22 for an invalid argument, 12 for lack of memory.
TEST_F(HostCallLogTest, ReportsShowTheirFormattedMessage) {
    reportError(koerr::invalidArgument, L"[kobmp] (format=%i?)", 3);
    reportErrorNarrow(koerr::noMemory, "[kobmp] (buffer=%i < %i)", 61, 62);
    const auto log = host().log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].decoded, "error report wide code=22 '[kobmp] (format=3?)'");
    EXPECT_EQ(log[1].decoded, "error report narrow code=12 '[kobmp] (buffer=61 < 62)'");
}

// This call takes no record, so null is its normal argument and not an error as it is for the
// memory call.
TEST_F(HostCallLogTest, DetachNoticeSucceedsAndHandlesTheNullRecord) {
    EXPECT_EQ(ko_call(koNoHandle, kofn::detachNotice, nullptr), 1);
    EXPECT_EQ(host().log().back().result, 1);
}

TEST_F(HostCallLogTest, LoggingOffStillCountsCalls) {
    // The count is taken relative to this value because the fixture may already have made calls.
    const long before = host().callCount();
    host().setLogging(false);
    ko_call(koNoHandle, kofn::detachNotice, nullptr);
    host().setLogging(true);
    EXPECT_TRUE(host().log().empty());
    EXPECT_EQ(host().callCount(), before + 1);
    ko_call(koNoHandle, kofn::detachNotice, nullptr);
    EXPECT_EQ(host().log().size(), 1u);
    // A reset sets the counter back to 0, which neither clearing the log nor switching logging off
    // is shown to do.
    host().reset();
    EXPECT_EQ(host().callCount(), 0);
    EXPECT_TRUE(host().log().empty());
}

// A long-running host must not grow a log it never asked for.
TEST_F(HostCallLogTest, AFreshHostLogsNothing) {
    // The fixture runs its tests with logging on, as the tests above rely on. The reset returns
    // the host to its initial state, where calls are counted but not logged.
    host().reset();
    for (int i = 0; i < 3; ++i) ko_call(koNoHandle, kofn::detachNotice, nullptr);
    EXPECT_TRUE(host().log().empty());
    EXPECT_EQ(host().callCount(), 3);
}

// Five allocations of sizes 1 to 5 against a limit of 2 leave sizes 4 and 5 in the log and 3
// entries dropped. Lowering the limit to 1 drops size 4 as well, which makes 4 dropped. Clearing
// the log also sets that count back to 0.
TEST_F(HostCallLogTest, TheLimitKeepsTheNewestCallsAndCountsTheRest) {
    host().setLogLimit(2);
    koMemoryRequest sizes[] = {
        {nullptr, 0}, {nullptr, 0}, {nullptr, 0}, {nullptr, 0}, {nullptr, 0}};
    std::int32_t size = 1;
    for (koMemoryRequest& request : sizes) {
        // Each request gets a different size, so the decoded text tells which of the calls
        // survived.
        request.size = size++;
        ASSERT_EQ(ko_call(koNoHandle, kofn::memory, &request), 1);
    }
    const auto log = host().log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].decoded, "memory alloc size=4");
    EXPECT_EQ(log[1].decoded, "memory alloc size=5");
    EXPECT_EQ(host().logDropped(), 3);

    host().setLogLimit(1);  // shrinking drops the oldest at once
    ASSERT_EQ(host().log().size(), 1u);
    EXPECT_EQ(host().log()[0].decoded, "memory alloc size=5");
    EXPECT_EQ(host().logDropped(), 4);
    host().clearLog();
    EXPECT_EQ(host().logDropped(), 0);
    // The limit affects only the log. All five allocations were served, and their blocks still
    // have to be freed.
    for (koMemoryRequest& request : sizes) host().freeBlock(request.block);
}

}  // namespace
}  // namespace kobmp
