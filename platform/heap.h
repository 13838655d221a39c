// SPDX-License-Identifier: MIT
// The module's C-heap allocations go through here, so that a test build can make any
// one of them fail.
#pragma once

#include <cstddef>

namespace platform {

void* heapAllocate(std::size_t bytes) noexcept;
void* heapReallocate(void* block, std::size_t bytes) noexcept;
void heapFree(void* block) noexcept;

// Scratch memory of one request, as large as a picture has pixels. Windows' heap (and
// so wine's) hands blocks that large back to the system when they are freed, so that
// every save would write into new pages, whose first touch costs more than the work
// done in them. So the block given back last is kept, up to 64 MiB, and the next take
// that it is large enough for gets it without an allocation; a take that needs a new
// block allocates it as heapAllocate does (and fails as it does, in test builds). The
// kept block goes back when the module is unloaded, or at heapReleaseScratch(); it
// does not count as a live allocation.
void* heapTakeScratch(std::size_t bytes) noexcept;  // null when there is no memory
void heapGiveBackScratch(void* scratch) noexcept;   // null is ignored
void heapReleaseScratch() noexcept;

// Test builds only (KOBMP_HEAP_HOOK): allocation number `n` from now (1-based) fails;
// 0 turns failing off. Returns the number of allocations made since the last call.
int heapFailAllocation(int n) noexcept;
// Test builds only: allocations not yet freed.
long heapLiveAllocations() noexcept;

}  // namespace platform
