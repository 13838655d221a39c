#include "module/rw_lock.h"

namespace kobmp {

koRWLock::koRWLock() : readersGone(true), gate(1, 1), count(0) {}

koRWLock::~koRWLock() = default;

void koRWLock::readLock() {
    gate.wait();
    countGuard.enter();
    ++count;
    readersGone.reset();
    countGuard.leave();
    gate.release();
}

void koRWLock::writeLock() {
    gate.wait();
    readersGone.wait();
    // Holding the gate with no reader left, nobody else can touch count.
    --count;
}

void koRWLock::unlock() {
    countGuard.enter();
    if (count < 0) {
        count = 0;
        gate.release();
    } else if (--count == 0) {
        readersGone.set();
    }
    countGuard.leave();
}

}  // namespace kobmp
