// SPDX-License-Identifier: MIT
#include <windows.h>

#include "platform/sync.h"

namespace platform {

// Hands each operation to a Win32 event or semaphore handle, or to a critical section living in
// the header's raw storage. The check below keeps that section from overrunning its 40 bytes or
// being misaligned.
static_assert(sizeof(CRITICAL_SECTION) <= 40 && alignof(CRITICAL_SECTION) <= 8);

// TRUE selects manual reset, so one set() lets every waiter through until reset().
Event::Event(bool signalled) : handle_(CreateEventW(nullptr, TRUE, signalled, nullptr)) {}
Event::~Event() { CloseHandle(handle_); }
void Event::set() { SetEvent(handle_); }
void Event::reset() { ResetEvent(handle_); }
void Event::wait() { WaitForSingleObject(handle_, INFINITE); }

Semaphore::Semaphore(int initialCount, int maximumCount)
    : handle_(CreateSemaphoreW(nullptr, initialCount, maximumCount, nullptr)) {}
Semaphore::~Semaphore() { CloseHandle(handle_); }
void Semaphore::wait() { WaitForSingleObject(handle_, INFINITE); }
void Semaphore::release() { ReleaseSemaphore(handle_, 1, nullptr); }

// The storage is only bytes until this call, so it has to precede any enter().
CriticalSection::CriticalSection() {
    InitializeCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(storage_));
}
CriticalSection::~CriticalSection() {
    DeleteCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(storage_));
}
void CriticalSection::enter() {
    EnterCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(storage_));
}
void CriticalSection::leave() {
    LeaveCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(storage_));
}

}  // namespace platform
