// SPDX-License-Identifier: MIT
// A batch's memory budget: what is in flight never passes it, a share larger than the
// whole budget still goes alone, and workers that grow their shares never wait for
// each other for good.
#include "tools/kohost/limits/memory_budget.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace kohost {
namespace {

TEST(MemoryBudgetTest, WhatIsInFlightNeverPassesTheBudget) {
    MemoryBudget budget(100);
    std::atomic<std::uint64_t> most{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 8; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                Reservation share(&budget, 10 + (t * 7 + i) % 30);
                share.grow(5 + i % 25);
                const std::uint64_t now = budget.inFlight();
                std::uint64_t seen = most.load();
                while (now > seen && !most.compare_exchange_weak(seen, now)) {}
                share.shrink(5);
            }
        });
    }
    for (auto& worker : workers) worker.join();
    EXPECT_LE(most.load(), 100u);
    EXPECT_GT(most.load(), 0u);
    EXPECT_EQ(budget.inFlight(), 0u);
}

TEST(MemoryBudgetTest, AShareLargerThanTheBudgetGoesAlone) {
    MemoryBudget budget(100);
    {
        Reservation huge(&budget, 1000);
        EXPECT_EQ(budget.inFlight(), 1000u);
    }
    EXPECT_EQ(budget.inFlight(), 0u);
}

TEST(MemoryBudgetTest, WorkersThatBothGrowFinish) {
    MemoryBudget budget(100);
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                Reservation share(&budget, 60);
                share.grow(50);  // more than the budget leaves beside any other share
            }
        });
    }
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(budget.inFlight(), 0u);
}

TEST(MemoryBudgetTest, WithoutABudgetAReservationDoesNothing) {
    Reservation none(nullptr, 5);
    none.grow(7);
    none.shrink(3);
}

}  // namespace
}  // namespace kohost
