// SPDX-License-Identifier: MIT
// The host of the benchmarks: the shipped reference host, with the module loaded from
// beside the program the way kohost loads it, so that what is timed is what a host built
// on the reference host gets (its pixel buffers and memory blocks, its image service).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <kobmp/kobmp.h>

namespace kobench {

constexpr std::int32_t side = 4096;
constexpr std::int64_t pixelCount = std::int64_t{side} * side;

// Loads the module into the reference host; false, with the reason on stderr, when it
// cannot be loaded.
bool installHost();

// What the tables name as the host: the host, the module's file and the platform's pages.
std::string hostDescription();

// Large pictures and blocks of the host on huge pages (the default) or on ordinary
// pages, as a host without them has: the pages the Windows build gets under wine.
void setHugePages(bool on);

// The host's pages for the life of the object: huge (the default) or ordinary ones.
class HostPages {
public:
    explicit HostPages(bool huge) { setHugePages(huge); }
    ~HostPages() { setHugePages(true); }
    HostPages(const HostPages&) = delete;
    HostPages& operator=(const HostPages&) = delete;
};

// A request to the module's entry without a handle.
std::int32_t callModule(std::uint32_t code, void* record);

// A block of the host's memory service, on the pages the host gives at the time; null
// when it has none.
void* newBlock(std::size_t bytes);

// Gives a block from the memory service back, as the host that made it would.
void freeBlock(void* block);

// A picture of the reference host. A load sizes it to the file's picture: to the size
// it already has, the host keeps its buffer (a kept picture); renew() releases it and
// creates a new one, so that the next load sizes a new buffer (a fresh picture).
class BenchImage {
public:
    BenchImage();
    ~BenchImage();
    BenchImage(const BenchImage&) = delete;
    BenchImage& operator=(const BenchImage&) = delete;
    koImage* get() { return image_; }
    void renew();

private:
    koImage* image_;
};

}  // namespace kobench
