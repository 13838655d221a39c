// The host of the benchmarks: the reference host, except that it behaves as a real host
// would around the module. Large blocks and fresh images are new pages from the system
// on every request, so a load or save pays the page faults a host that allocates pays;
// memory blocks are not filled with a pattern, as the reference host's are.
#pragma once

#include <cstdint>

#include "codec/image.h"

namespace kobench {

constexpr std::int32_t side = 4096;
constexpr std::int64_t pixelCount = std::int64_t{side} * side;

void installHost();

// Gives a block from the memory service back, as the host that made it would.
void freeBlock(void* block);

// An image record owned by the benchmark. Sizing it to the format and size it already
// has keeps its pixels (a kept image); release() gives them back, so that the next load
// sizes it anew into new pages (a fresh image).
class BenchImage {
public:
    BenchImage();
    ~BenchImage();
    BenchImage(const BenchImage&) = delete;
    BenchImage& operator=(const BenchImage&) = delete;
    koImage* get() { return &image_; }
    void release();

private:
    koImage image_{};
};

}  // namespace kobench
