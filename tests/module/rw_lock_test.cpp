// SPDX-License-Identifier: MIT
#include "module/rw_lock.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace kobmp {
namespace {

using namespace std::chrono_literals;

// Long enough for a thread that is not blocked to get through.
constexpr auto settle = 50ms;

// A thread that takes the lock, says so, and holds it until told to let go.
class Holder {
public:
    Holder(koRWLock& lock, bool writer)
        : thread_([this, &lock, writer] {
              // Either kind is given back by the same unlock(), so the lock itself has to know
              // which kind is held.
              writer ? lock.writeLock() : lock.readLock();
              acquired_ = true;
              while (!release_) std::this_thread::sleep_for(1ms);
              lock.unlock();
          }) {}
    // Joins the thread, which would hang if the lock never came. A test must therefore release
    // whatever blocks a holder before that holder is destroyed.
    ~Holder() { finish(); }
    bool acquired() const { return acquired_; }
    void waitUntilAcquired() const {
        while (!acquired_) std::this_thread::sleep_for(1ms);
    }
    // May be called twice, by the test and again by the destructor: the second time the thread is
    // no longer joinable. Once it returns, the unlock has been done.
    void finish() {
        release_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    std::atomic<bool> acquired_{false};
    std::atomic<bool> release_{false};
    // Declared last because members are initialised in this order: the thread starts at once and
    // uses both flags.
    std::thread thread_;
};

TEST(RWLockTest, WriterWaitsForReadersAndLaterReadersWaitForTheWriter) {
    koRWLock lock;
    Holder reader1(lock, false);
    Holder reader2(lock, false);
    reader1.waitUntilAcquired();
    reader2.waitUntilAcquired();

    Holder writer(lock, true);
    std::this_thread::sleep_for(settle);
    EXPECT_FALSE(writer.acquired()) << "a writer must wait for the readers";

    // Only readers hold the lock at this point, so a lock that ignored waiting writers would let
    // this one in.
    Holder lateReader(lock, false);
    std::this_thread::sleep_for(settle);
    EXPECT_FALSE(lateReader.acquired()) << "a reader after a waiting writer must wait";

    reader1.finish();
    std::this_thread::sleep_for(settle);
    EXPECT_FALSE(writer.acquired()) << "one reader still holds the lock";
    reader2.finish();
    writer.waitUntilAcquired();
    std::this_thread::sleep_for(settle);
    EXPECT_FALSE(lateReader.acquired()) << "the writer holds the lock alone";

    writer.finish();
    lateReader.waitUntilAcquired();
}

// A writer's unlock frees the lock for either kind again: the gate is given back and
// the count starts from free, so a reader then keeps a writer out until it leaves.
TEST(RWLockTest, AfterAWriterBothAReaderAndAWriterCanAcquire) {
    koRWLock lock;
    lock.writeLock();
    lock.unlock();

    Holder reader(lock, false);
    reader.waitUntilAcquired();
    Holder writer(lock, true);
    std::this_thread::sleep_for(settle);
    EXPECT_FALSE(writer.acquired()) << "the reader after the writer holds the lock";
    reader.finish();
    writer.waitUntilAcquired();
    Holder lateReader(lock, false);
    std::this_thread::sleep_for(settle);
    EXPECT_FALSE(lateReader.acquired()) << "the second writer holds the lock alone";
    writer.finish();
    lateReader.waitUntilAcquired();
}

TEST(RWLockTest, ReadersShareTheLock) {
    koRWLock lock;
    // Held by the test's own thread, so when the second reader leaves, one reader remains and the
    // writer must still wait until the unlock below.
    lock.readLock();
    Holder second(lock, false);
    second.waitUntilAcquired();
    second.finish();
    // The last reader out lets a writer in.
    Holder writer(lock, true);
    std::this_thread::sleep_for(settle);
    EXPECT_FALSE(writer.acquired());
    lock.unlock();
    writer.waitUntilAcquired();
}

TEST(RWLockTest, ManyThreadsNeverOverlapAWriter) {
    koRWLock lock;
    std::atomic<int> readers{0};
    std::atomic<int> writers{0};
    std::atomic<bool> overlap{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                // Each thread writes in one round of four, 500 of its 2000, and t shifts the
                // rounds so that threads tend to mix reads with writes.
                if ((i + t) % 4 == 0) {
                    lock.writeLock();
                    // fetch_add gives the count before this writer, so anything but 0 is a second
                    // writer inside the lock.
                    if (writers.fetch_add(1) != 0 || readers.load() != 0) overlap = true;
                    writers.fetch_sub(1);
                } else {
                    lock.readLock();
                    readers.fetch_add(1);
                    if (writers.load() != 0) overlap = true;
                    readers.fetch_sub(1);
                }
                lock.unlock();
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_FALSE(overlap.load());
}

}  // namespace
}  // namespace kobmp
