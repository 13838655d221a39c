#include "platform/heap.h"

#include <atomic>
#include <cstdlib>

namespace platform {

#ifdef KOBMP_HEAP_HOOK
namespace {
std::atomic<int> allocationsMade{0};
std::atomic<int> failAt{0};
std::atomic<long> liveAllocations{0};

bool allocationRefused() noexcept {
    const int made = allocationsMade.fetch_add(1) + 1;
    const int target = failAt.load();
    return target != 0 && made == target;
}
}  // namespace

int heapFailAllocation(int n) noexcept {
    failAt.store(0);
    const int made = allocationsMade.exchange(0);
    failAt.store(n);
    return made;
}

long heapLiveAllocations() noexcept { return liveAllocations.load(); }

void* heapAllocate(std::size_t bytes) noexcept {
    if (allocationRefused()) return nullptr;
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block != nullptr) liveAllocations.fetch_add(1);
    return block;
}

void* heapReallocate(void* block, std::size_t bytes) noexcept {
    if (allocationRefused()) return nullptr;
    void* moved = std::realloc(block, bytes == 0 ? 1 : bytes);
    if (moved != nullptr && block == nullptr) liveAllocations.fetch_add(1);
    return moved;
}

void heapFree(void* block) noexcept {
    if (block != nullptr) liveAllocations.fetch_sub(1);
    std::free(block);
}
#else
int heapFailAllocation(int) noexcept { return 0; }
long heapLiveAllocations() noexcept { return 0; }
void* heapAllocate(std::size_t bytes) noexcept { return std::malloc(bytes == 0 ? 1 : bytes); }
void* heapReallocate(void* block, std::size_t bytes) noexcept {
    return std::realloc(block, bytes == 0 ? 1 : bytes);
}
void heapFree(void* block) noexcept { std::free(block); }
#endif

}  // namespace platform
