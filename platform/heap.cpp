// SPDX-License-Identifier: MIT
#include "platform/heap.h"

#include <atomic>
#include <cstdint>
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

void countLive(long change) noexcept { liveAllocations.fetch_add(change); }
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
    if (block != nullptr) countLive(1);
    return block;
}

void* heapReallocate(void* block, std::size_t bytes) noexcept {
    if (allocationRefused()) return nullptr;
    void* moved = std::realloc(block, bytes == 0 ? 1 : bytes);
    if (moved != nullptr && block == nullptr) countLive(1);
    return moved;
}

void heapFree(void* block) noexcept {
    if (block != nullptr) countLive(-1);
    std::free(block);
}
#else
namespace {
void countLive(long) noexcept {}
}  // namespace

int heapFailAllocation(int) noexcept { return 0; }
long heapLiveAllocations() noexcept { return 0; }
void* heapAllocate(std::size_t bytes) noexcept { return std::malloc(bytes == 0 ? 1 : bytes); }
void* heapReallocate(void* block, std::size_t bytes) noexcept {
    return std::realloc(block, bytes == 0 ? 1 : bytes);
}
void heapFree(void* block) noexcept { std::free(block); }
#endif

namespace {

// A scratch block carries its size in front of it; 16 bytes keep what follows aligned
// as the heap aligns.
struct alignas(16) ScratchHeader {
    std::size_t size;
};

constexpr std::size_t keptScratchLimit = std::size_t{64} << 20;

// The one block kept between uses: not counted as live, since nothing holds it.
std::atomic<ScratchHeader*> keptScratch{nullptr};

// When the module is unloaded (or the program ends), the kept block goes back.
struct KeptScratchRelease {
    ~KeptScratchRelease() { heapReleaseScratch(); }
} keptScratchRelease;

}  // namespace

void* heapTakeScratch(std::size_t bytes) noexcept {
    if (ScratchHeader* kept = keptScratch.exchange(nullptr)) {
        if (kept->size >= bytes) {
            countLive(1);
            return kept + 1;
        }
        std::free(kept);
    }
    if (bytes > SIZE_MAX - sizeof(ScratchHeader)) return nullptr;
    auto* header = static_cast<ScratchHeader*>(heapAllocate(sizeof(ScratchHeader) + bytes));
    if (header == nullptr) return nullptr;
    header->size = bytes;
    return header + 1;
}

void heapGiveBackScratch(void* scratch) noexcept {
    if (scratch == nullptr) return;
    ScratchHeader* header = static_cast<ScratchHeader*>(scratch) - 1;
    if (header->size > keptScratchLimit) {
        heapFree(header);
        return;
    }
    countLive(-1);
    // Another use may have given a block back meanwhile: the newest is kept.
    std::free(keptScratch.exchange(header));
}

void heapReleaseScratch() noexcept { std::free(keptScratch.exchange(nullptr)); }

}  // namespace platform
