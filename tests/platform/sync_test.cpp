// SPDX-License-Identifier: MIT
#include "platform/sync.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Long enough for a thread that is not blocked to get through.
constexpr auto settle = 50ms;

// One set has to let all three waiters through, because a wait does not use up the signal. If it
// did, two of the joins would never return.
TEST(EventTest, ManualResetReleasesEveryWaiterAndStaysSignalled) {
    platform::Event event(false);
    std::atomic<int> passed{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] {
            event.wait();
            ++passed;
        });
    }
    std::this_thread::sleep_for(settle);
    EXPECT_EQ(passed.load(), 0);
    event.set();
    for (auto& waiter : waiters) waiter.join();
    EXPECT_EQ(passed.load(), 3);
    event.wait();  // still signalled: returns at once
}

// The event starts signalled, so the first wait returns at once on this same thread; if it did
// not, the test would hang here. Only the reset makes the later waiter block.
TEST(EventTest, ResetMakesWaitersWaitAgain) {
    platform::Event event(true);
    event.wait();
    event.reset();
    std::atomic<bool> passed{false};
    std::thread waiter([&] {
        event.wait();
        passed = true;
    });
    std::this_thread::sleep_for(settle);
    EXPECT_FALSE(passed.load());
    event.set();
    waiter.join();
    EXPECT_TRUE(passed.load());
}

// The count runs 1, 0 after the wait, 1 after the first release, still 1 after the second, and 0
// after the next wait. Had the second release raised it to 2, the waiter thread would get through.
TEST(SemaphoreTest, CountOneAdmitsOneAndReleaseStopsAtTheMaximum) {
    platform::Semaphore semaphore(1, 1);
    semaphore.wait();
    semaphore.release();
    semaphore.release();  // beyond the maximum: no second admission
    semaphore.wait();
    std::atomic<bool> passed{false};
    std::thread waiter([&] {
        semaphore.wait();
        passed = true;
    });
    std::this_thread::sleep_for(settle);
    EXPECT_FALSE(passed.load());
    semaphore.release();
    waiter.join();
    EXPECT_TRUE(passed.load());
}

TEST(CriticalSectionTest, KeepsCountersExact) {
    platform::CriticalSection section;
    // A plain long on purpose: only the section protects it. Increments that overlapped would lose
    // updates, and the total would fall short of 80000.
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                section.enter();
                ++counter;
                section.leave();
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(counter, 4 * 20000);
}

}  // namespace
