// SPDX-License-Identifier: MIT
#include "platform/sync.h"

namespace platform {

// Builds the objects from standard mutexes and condition variables. State changes under the mutex
// and waiters test it under that same mutex, so a change cannot slip in unseen between a waiter's
// test and its sleep.
Event::Event(bool signalled) : signalled_(signalled) {}
Event::~Event() = default;

void Event::set() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        signalled_ = true;
    }
    changed_.notify_all();
}

void Event::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = false;
}

void Event::wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return signalled_; });
}

Semaphore::Semaphore(int initialCount, int maximumCount)
    : count_(initialCount), maximum_(maximumCount) {}
Semaphore::~Semaphore() = default;

void Semaphore::wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    available_.wait(lock, [this] { return count_ > 0; });
    // The unit is taken under the lock that saw it: with a count of 1 and two woken threads, the
    // second finds 0 and sleeps again.
    --count_;
}

void Semaphore::release() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (count_ >= maximum_) return;  // as the system's: a release past the maximum fails
        ++count_;
    }
    available_.notify_one();
}

CriticalSection::CriticalSection() = default;
CriticalSection::~CriticalSection() = default;
void CriticalSection::enter() { mutex_.lock(); }
void CriticalSection::leave() { mutex_.unlock(); }

}  // namespace platform
