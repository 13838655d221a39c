// SPDX-License-Identifier: MIT
#include "module/rw_lock.h"

namespace kobmp {

koRWLock::koRWLock() : readersGone_(true), gate_(1, 1), count_(0) {}

koRWLock::~koRWLock() = default;

void koRWLock::readLock() {
    gate_.wait();
    countGuard_.enter();
    ++count_;
    readersGone_.reset();
    countGuard_.leave();
    gate_.release();
}

void koRWLock::writeLock() {
    gate_.wait();
    readersGone_.wait();
    // Holding the gate with no reader left, nobody else can touch the count.
    --count_;
}

void koRWLock::unlock() {
    countGuard_.enter();
    if (count_ < 0) {
        count_ = 0;
        gate_.release();
    } else if (--count_ == 0) {
        readersGone_.set();
    }
    countGuard_.leave();
}

}  // namespace kobmp
