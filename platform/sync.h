// SPDX-License-Identifier: MIT
// The synchronisation objects the handle lock is built from. On Windows they are the
// system's own event, semaphore and critical section; elsewhere a small layer of ours
// with the same operations. Every wait is without a time-out.
#pragma once

#ifndef _WIN32
#include <condition_variable>
#include <mutex>
#endif

namespace platform {

// Manual reset: stays signalled until reset, releasing every waiter.
class Event {
public:
    explicit Event(bool signalled);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void set();
    void reset();
    void wait();

private:
#ifdef _WIN32
    void* handle_;
#else
    std::mutex mutex_;
    std::condition_variable changed_;
    bool signalled_;
#endif
};

// Counting semaphore; `release` never raises the count above the maximum.
class Semaphore {
public:
    Semaphore(int initialCount, int maximumCount);
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void wait();
    void release();

private:
#ifdef _WIN32
    void* handle_;
#else
    std::mutex mutex_;
    std::condition_variable available_;
    int count_;
    int maximum_;
#endif
};

// Mutual exclusion for a few instructions at a time.
class CriticalSection {
public:
    CriticalSection();
    ~CriticalSection();
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void enter();
    void leave();

private:
#ifdef _WIN32
    // Storage for the system's CRITICAL_SECTION, whose size sync_windows.cpp checks.
    alignas(8) unsigned char storage_[40];
#else
    std::mutex mutex_;
#endif
};

}  // namespace platform
