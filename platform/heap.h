// The module's C-heap allocations go through here, so that a test build can make any
// one of them fail.
#pragma once

#include <cstddef>

namespace platform {

void* heapAllocate(std::size_t bytes) noexcept;
void* heapReallocate(void* block, std::size_t bytes) noexcept;
void heapFree(void* block) noexcept;

// Test builds only (KOBMP_HEAP_HOOK): allocation number `n` from now (1-based) fails;
// 0 turns failing off. Returns the number of allocations made since the last call.
int heapFailAllocation(int n) noexcept;
// Test builds only: allocations not yet freed.
long heapLiveAllocations() noexcept;

}  // namespace platform
