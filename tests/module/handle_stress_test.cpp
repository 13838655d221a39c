// SPDX-License-Identifier: MIT
// Many threads on one handle: the lock must keep its settings consistent, with no
// data race (the thread-sanitizer build runs this too) and no deadlock.
#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/handle_fixture.h"

namespace kobmp {
namespace {

using HandleStressTest = test::HandleTest;

TEST_F(HandleStressTest, MixedLockedOperationsOnOneHandle) {
    // Stays off until the threads are done and is switched back on at the end of the test.
    host().setLogging(false);
    const std::uintptr_t handle = createHandle(nullptr);
    ASSERT_NE(handle, 0u);
    // The threads only count their failures; the one check is made after they have been joined.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    constexpr int rounds = 300;
    for (int t = 0; t < 8; ++t) {
        // The thread number is copied because the loop goes on changing it. The rest is captured
        // by reference, which holds because the threads are joined before these variables go away.
        threads.emplace_back([&, t] {
            for (int i = 0; i < rounds; ++i) {
                // In any round threads 0 to 4 run five different operations and 5 to 7 repeat
                // three of them, so reads, writes and saves overlap. Over 300 rounds each thread
                // runs each operation 60 times.
                switch ((t + i) % 5) {
                    case 0: {
                        wchar_t text[4];
                        koGetPropertyRecord<wchar_t> get{L"bmp/enablerle", text, 4};
                        if (entry(handle, kofn::getPropertyWide, &get) != 1 ||
                            (text[0] != L'0' && text[0] != L'1')) {
                            ++failures;
                        }
                        break;
                    }
                    case 1: {
                        // A thread comes here every fifth round, so i changes parity each time and
                        // the value alternates.
                        const wchar_t* value = (i & 1) != 0 ? L"1" : L"0";
                        koSetPropertyRecord<wchar_t> set{L"bmp/enablerle", value};
                        if (entry(handle, kofn::setPropertyWide, &set) != 1) ++failures;
                        break;
                    }
                    case 2: {
                        char text[4];
                        koGetPropertyRecord<char> get{"bmp/force24bpp", text, 4};
                        if (entry(handle, kofn::getPropertyNarrow, &get) != 1) ++failures;
                        break;
                    }
                    case 3: {
                        // A prefix for each thread keeps the saves from writing to the same names.
                        const std::wstring prefix = L"stress" + std::to_wstring(t);
                        koSaveSettingsRecord<wchar_t> save{prefix.c_str(), 0};
                        if (entry(handle, kofn::saveSettingsWide, &save) != 1) ++failures;
                        break;
                    }
                    default: {
                        // Only "1" is ever written to this setting, which makes its final value
                        // certain whatever the order of the threads. The end of enablerle depends
                        // on that order and is not checked.
                        koSetPropertyRecord<char> set{"bmp/force24bpp", "1"};
                        if (entry(handle, kofn::setPropertyNarrow, &set) != 1) ++failures;
                        break;
                    }
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(getSetting(handle, L"bmp/force24bpp"), L"1");
    host().setLogging(true);
}

}  // namespace
}  // namespace kobmp
