// SPDX-License-Identifier: MIT
#include "module/module_handle.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include "platform/heap.h"
#include "tests/support/host_fixture.h"

namespace kobmp {
namespace {

// The base alone, as a handle class that overrides nothing would be.
class ModuleHandleTest : public test::HostTest {
protected:
    // The handle is made after the host fixture is set up and deleted before it is torn down, so
    // it never outlives the host state that its reports go to.
    void SetUp() override {
        HostTest::SetUp();
        handle = new (std::nothrow) koModuleHandle;
    }
    // The fixture owns the handle. A test that deleted it itself would cause a second delete here,
    // which is why the destruction test makes a handle of its own.
    void TearDown() override {
        delete handle;
        HostTest::TearDown();
    }
    koModuleHandle* handle = nullptr;
};

// The three calls run on one handle, so they also show that a new path replaces the old one.
TEST_F(ModuleHandleTest, SetPathMakesDefaultOfNullAndEmpty) {
    ASSERT_TRUE(handle->setPath(nullptr));
    EXPECT_STREQ(handle->path, L"default");
    ASSERT_TRUE(handle->setPath(L""));
    EXPECT_STREQ(handle->path, L"default");
    ASSERT_TRUE(handle->setPath(L"plugins/bmp"));
    EXPECT_STREQ(handle->path, L"plugins/bmp");
}

TEST_F(ModuleHandleTest, SetPathWithoutMemoryReportsAndLeavesNoPath) {
    // The argument counts allocations from here: 1 makes the very next one fail, which is the copy
    // of the path.
    platform::heapFailAllocation(1);
    EXPECT_FALSE(handle->setPath(L"anything"));
    EXPECT_EQ(handle->path, nullptr);
    EXPECT_EQ(errorCode(), koerr::noMemory);
    EXPECT_EQ(errorMessage(), L"[kobmp]");
}

TEST_F(ModuleHandleTest, AppendSubpathJoinsWithOneSlash) {
    ASSERT_TRUE(handle->setPath(nullptr));
    ASSERT_TRUE(handle->appendSubpath(L"bmp"));
    EXPECT_STREQ(handle->path, L"default/bmp");
}

TEST_F(ModuleHandleTest, AppendSubpathRefusesNullAndEmpty) {
    ASSERT_TRUE(handle->setPath(nullptr));
    // The cast gives both list elements the type const wchar_t*. A plain nullptr next to L"" would
    // leave the element type of the list undeducible.
    for (const wchar_t* sub : {static_cast<const wchar_t*>(nullptr), L""}) {
        host().clearError();
        EXPECT_FALSE(handle->appendSubpath(sub));
        EXPECT_EQ(errorCode(), koerr::invalidArgument);
        EXPECT_EQ(errorMessage(), L"[kobmp] Empty subpath!");
    }
    // A refused subpath leaves the path as it was, in contrast to a failed allocation, which loses
    // it.
    EXPECT_STREQ(handle->path, L"default");
}

// Running out of memory here is destructive: the old path "default" is given up too, and path
// becomes null. A caller that gets false cannot go on with the earlier path.
TEST_F(ModuleHandleTest, AppendSubpathWithoutMemoryReleasesThePath) {
    ASSERT_TRUE(handle->setPath(nullptr));
    platform::heapFailAllocation(1);
    EXPECT_FALSE(handle->appendSubpath(L"bmp"));
    EXPECT_EQ(handle->path, nullptr);
    EXPECT_EQ(errorCode(), koerr::noMemory);
    EXPECT_EQ(errorMessage(), L"[kobmp]");
}

// The base answers property calls with error 22 and the name asked for, the reserved operations
// with the bare tag, and function calls with the unsupported function code. A derived handle has
// to override what it wants to serve.
TEST_F(ModuleHandleTest, RefusesWhatOnlyDerivedHandlesProvide) {
    koGetPropertyRecord<wchar_t> get{L"bmp/enablerle", nullptr, 0};
    EXPECT_FALSE(handle->getProperty(&get));
    EXPECT_EQ(errorCode(), koerr::invalidArgument);
    EXPECT_EQ(errorMessage(), L"[kobmp] (property name: 'bmp/enablerle')");

    koSetPropertyRecord<wchar_t> set{L"x", L"1"};
    EXPECT_FALSE(handle->setProperty(&set));
    EXPECT_EQ(errorMessage(), L"[kobmp] (property name: 'x')");

    EXPECT_FALSE(handle->reservedOperation1());
    EXPECT_EQ(errorMessage(), L"[kobmp]");
    EXPECT_FALSE(handle->reservedOperation2());
    EXPECT_EQ(errorMessage(), L"[kobmp]");

    // The code is shown in hex, so bmpSaveDefault reads 11040029, in a shorter form than the
    // "(function=...?)" text of the module entry.
    EXPECT_FALSE(handle->callFunction(kofn::bmpSaveDefault, nullptr));
    EXPECT_EQ(errorCode(), koerr::unsupportedFunction);
    EXPECT_EQ(errorMessage(), L"[kobmp] (11040029)");

    // Loading and saving are the exception: the base succeeds at both, so a handle class without
    // settings need not override them.
    EXPECT_TRUE(handle->loadSettings());
    koSaveSettingsRecord<wchar_t> save{L"default", 0};
    EXPECT_TRUE(handle->saveSettings(&save));
}

TEST_F(ModuleHandleTest, DestructionWaitsForAnOperationInProgress) {
    auto* busy = new (std::nothrow) koModuleHandle;
    ASSERT_TRUE(busy->setPath(nullptr));
    busy->readLock();  // an operation in progress
    std::atomic<bool> deleted{false};
    std::thread deleter([&] {
        delete busy;
        deleted = true;
    });
    // The pause gives the other thread time to reach the destructor and block there. The check
    // after it can only show that the delete has not finished within 50 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(deleted.load());
    // Reading a member is valid here only because the read lock is still held and keeps the
    // destructor from completing.
    EXPECT_EQ(busy->magic, koHandleMagic) << "still alive while the operation runs";
    // From this call on the handle may vanish at any moment, so nothing below touches busy again.
    busy->unlock();
    deleter.join();
    EXPECT_TRUE(deleted.load());
}

}  // namespace
}  // namespace kobmp
