// SPDX-License-Identifier: MIT
// Any number of readers or one writer on a handle. A writer takes the gate and keeps
// it, so readers that arrive after a waiting writer wait until it has finished.
#pragma once

#include <cstdint>

#include "platform/sync.h"

namespace kobmp {

class koRWLock {
public:
    koRWLock();
    ~koRWLock();  // the lock must be free
    koRWLock(const koRWLock&) = delete;
    koRWLock& operator=(const koRWLock&) = delete;

    void readLock();
    void writeLock();
    void unlock();  // shared or exclusive: `count_` tells which

private:
    platform::Event readersGone_;  // signalled while no reader holds the lock
    platform::Semaphore gate_;     // one thread at a time into acquiring; a writer keeps it
    platform::CriticalSection countGuard_;
    std::int32_t count_;  // readers holding it, 0 when free, -1 for a writer
};

// Holds a lock for a scope, shared or exclusive.
class LockHold {
public:
    enum class Mode { shared, exclusive };
    LockHold(koRWLock& lock, Mode mode) : lock_(lock) {
        if (mode == Mode::shared) {
            lock_.readLock();
        } else {
            lock_.writeLock();
        }
    }
    ~LockHold() { lock_.unlock(); }
    LockHold(const LockHold&) = delete;
    LockHold& operator=(const LockHold&) = delete;

private:
    koRWLock& lock_;
};

}  // namespace kobmp
